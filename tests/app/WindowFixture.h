// A fresh main window for each test, as at a first start: no settings file
// beside the program, message boxes and dialogs answered by the test.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <exception>
#include <filesystem>
#include <memory>

#include "ScriptedDialogs.h"
#include "app/ClipMain.h"
#include "platform/SysUtils.h"

class WindowFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES | ICC_HOTKEY_CLASS};
        ::InitCommonControlsEx(&controls);
        quirn::Application().Initialize();
        quirn::Application().SetTitle("クィルン");
    }
    void SetUp() override {
        std::filesystem::remove(std::filesystem::u8path(quirn::ChangeFileExt(quirn::ExeFileName(), ".ini")));
        form = std::make_unique<quirn::TFQuirn>(nullptr);
    }
    void TearDown() override { form.reset(); }

    // Runs a command the way a message handler does: errors go to the error box.
    template <class F>
    void Command(F&& f) {
        try {
            f();
        } catch (...) {
            quirn::Application().HandleException(std::current_exception());
        }
    }

    ScriptedDialogs dialogs;
    std::unique_ptr<quirn::TFQuirn> form;
};
