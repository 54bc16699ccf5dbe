// The Windows owners and scope types against the system itself: an owned
// object is gone when its owner is, a selection puts the old object back, a
// saved device-context state comes back after an exception; a COM pointer
// releases once, and an apartment ends only what it started.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/Com_win.h"
#include "imaging/GdiHandles.h"
#include "platform/Handles_win.h"

using namespace quirn;

namespace {

// Checks that an object exists while its owner does, and hands it on.
HGDIOBJ WhileOwned(HGDIOBJ handle) {
    // GetObjectType returns 0 for a handle that names no live GDI object, so a non-zero type here
    // shows the object exists while it is owned.
    EXPECT_NE(::GetObjectType(handle), 0u);
    return handle;
}

struct TGdiCase {
    std::string Name;
    // Each lambda builds an owner, checks its object and returns the handle. The owner is
    // destroyed as the lambda returns.
    std::function<HGDIOBJ()> MakeAndDropOwner;  // returns the handle its owner had
};

TEST(WindowsHandles, GdiOwnersDeleteTheirObject) {
    const TGdiCase cases[] = {
        {"bitmap",
         [] {
             TGdiBitmap o(::CreateBitmap(4, 4, 1, 1, nullptr));
             return WhileOwned(o.get());
         }},
        {"brush",
         [] {
             TGdiBrush o(::CreateSolidBrush(RGB(1, 2, 3)));
             return WhileOwned(o.get());
         }},
        {"pen",
         [] {
             TGdiPen o(::CreatePen(PS_SOLID, 1, RGB(1, 2, 3)));
             return WhileOwned(o.get());
         }},
        {"font",
         [] {
             TGdiFont o(::CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial"));
             return WhileOwned(o.get());
         }},
        {"palette",
         [] {
             LOGPALETTE one{0x300, 1, {{1, 2, 3, 0}}};
             TGdiPalette o(::CreatePalette(&one));
             return WhileOwned(o.get());
         }},
        {"memory DC",
         [] {
             TMemoryDC o(::CreateCompatibleDC(nullptr));
             return WhileOwned(o.get());
         }},
    };
    for (const TGdiCase& c : cases) {
        SCOPED_TRACE(c.Name);
        HGDIOBJ handle = c.MakeAndDropOwner();
        ASSERT_NE(handle, nullptr);
        // Once the owner is gone, the same handle value must no longer name any object.
        EXPECT_EQ(::GetObjectType(handle), 0u);
    }
}

TEST(WindowsHandles, MovedGdiOwnerDeletesOnceAtTheEnd) {
    TGdiBrush first(::CreateSolidBrush(RGB(1, 2, 3)));
    HBRUSH handle = first.get();
    {
        TGdiBrush second(std::move(first));
        // After the move the brush still exists, held by the second owner. The emptied first owner
        // deletes nothing when it goes.
        EXPECT_EQ(::GetObjectType(handle), static_cast<DWORD>(OBJ_BRUSH));
    }
    // The brush is deleted only when the second owner leaves its scope.
    EXPECT_EQ(::GetObjectType(handle), 0u);
}

TEST(WindowsHandles, WindowAndFileOwnersCloseTheirHandle) {
    HWND window = nullptr;
    {
        TWindowHandle owner(
            ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
        window = owner.get();
        ASSERT_TRUE(::IsWindow(window));
    }
    // The window owner destroyed the window when it went, so IsWindow now fails for the old
    // handle.
    EXPECT_FALSE(::IsWindow(window));

    wchar_t folder[MAX_PATH], name[MAX_PATH];
    ASSERT_NE(::GetTempPathW(MAX_PATH, folder), 0u);
    // With 0 as the unique number, GetTempFileNameW creates an empty file under a new name, so
    // there is a real file to open.
    ASSERT_NE(::GetTempFileNameW(folder, L"qoh", 0, name), 0u);
    {
        // Opened for sharing nothing: a second open fails while it is owned.
        TFileHandle file(::CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(file);
        // A second open fails only while the owner holds the file. The later open outside the
        // scope succeeds, which shows the owner closed its handle.
        EXPECT_EQ(::CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    }
    TFileHandle again(::CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(again);
    again.reset();
    // INVALID_HANDLE_VALUE counts as no handle for a file owner.
    EXPECT_FALSE(TFileHandle(INVALID_HANDLE_VALUE));
    ::DeleteFileW(name);
}

TEST(WindowsHandles, SelectionPutsTheOldObjectBack) {
    TMemoryDC dc(::CreateCompatibleDC(nullptr));
    ASSERT_TRUE(dc);
    // The brush the fresh DC starts with is recorded first, so its return can be checked.
    const HGDIOBJ oldBrush = ::GetCurrentObject(dc.get(), OBJ_BRUSH);
    TGdiBrush brush(::CreateSolidBrush(RGB(10, 20, 30)));
    {
        TSelectObject select(dc.get(), brush.get());
        EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_BRUSH), brush.get());
    }
    // When the selection's scope ended, the original brush was selected back into the DC.
    EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_BRUSH), oldBrush);
}

TEST(WindowsHandles, SavedStateComesBackAfterAnException) {
    TMemoryDC dc(::CreateCompatibleDC(nullptr));
    ASSERT_TRUE(dc);
    ::SetTextColor(dc.get(), RGB(1, 2, 3));
    // The state is saved with the text colour set to RGB(1, 2, 3). Both the colour and the
    // viewport origin are then changed before the exception leaves the scope.
    EXPECT_THROW(
        {
            TSaveDC saved(dc.get());
            ::SetTextColor(dc.get(), RGB(200, 100, 50));
            ::SetViewportOrgEx(dc.get(), 5, 6, nullptr);
            throw std::runtime_error("painting failed");
        },
        std::runtime_error);
    EXPECT_EQ(::GetTextColor(dc.get()), RGB(1, 2, 3));
    // The origin starts at -1, -1, so a call that wrote nothing could not pass as the default 0,
    // 0.
    POINT origin{-1, -1};
    ::GetViewportOrgEx(dc.get(), &origin);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
}

TEST(WindowsHandles, WindowDCMovesToItsNewOwner) {
    TWindowDC first(nullptr);
    ASSERT_NE(first.get(), nullptr);
    // After the move the source holds null, and the new owner's DC still answers device queries.
    TWindowDC second(std::move(first));
    EXPECT_EQ(first.get(), nullptr);
    EXPECT_GT(::GetDeviceCaps(second.get(), HORZRES), 0);
}

}  // namespace

namespace {

// An interface whose references are counted by the test.
class TCountedUnknown : public IUnknown {
public:
    // The object lives on the stack and Release never deletes it. Each Release adds one to the
    // caller's counter, and AddRef returns a fixed count without touching anything.
    explicit TCountedUnknown(int& releases) : FReleases(releases) {}
    virtual ~TCountedUnknown() = default;
    // Every interface request is refused, so the pointer under test can only hand the object back
    // through Release.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(++FReleases); }

private:
    int& FReleases;
};

}  // namespace

TEST(Com, APointerReleasesWhatItHoldsOnce) {
    int first = 0, second = 0;
    TCountedUnknown a(first), b(second);
    {
        TComPtr<IUnknown> pointer;
        EXPECT_FALSE(pointer);
        *pointer.Receive() = &a;
        EXPECT_TRUE(pointer);
        *pointer.Receive() = &b;  // gives up the first one on the way
        EXPECT_EQ(first, 1);
        EXPECT_EQ(second, 0);
    }
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST(Com, AnApartmentOfTheOtherModelIsUsableAndLeavesTheThreadsOwn) {
    // A separate thread keeps the main thread's COM state out of the test.
    std::thread([] {
        TComApartment outer(COINIT_APARTMENTTHREADED);
        ASSERT_TRUE(outer.Usable());
        {
            // An apartment of the other model on a thread that is already initialised still counts
            // as usable. Its end must not uninitialise what the outer apartment started.
            TComApartment inner(COINIT_MULTITHREADED);
            EXPECT_TRUE(inner.Usable());
        }
        // Still initialised by the outer apartment: a new start only counts.
        const HRESULT again = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // S_FALSE means COM was already initialised on this thread. That start is balanced by the
        // CoUninitialize that follows.
        EXPECT_EQ(again, S_FALSE);
        if (SUCCEEDED(again)) ::CoUninitialize();
    }).join();
}
