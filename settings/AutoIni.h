// TAutoIni: a non-visual component that keeps its owner form's position
// (and, if asked, size) and the values of chosen controls of that form in one
// section of an INI file, and puts them back.
//
// The owner must be the form whose state is kept. The controls are chosen by
// kind (CheckControls) and, with CheckTag, by their Tag; their Name is the
// key. The INI file object exists only while one LoadSettings or
// SaveSettings runs; every value is read or written through at once.
//
// A failed load or save shows "Can not load from IniFile" / "Can not save to
// IniFile" in a plain message box and then raises the same error again.
// Nothing already written or applied is rolled back.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "platform/Classes.h"

namespace quirn {

class TControl;
class TIniFile;
class TWinControl;

enum class TCheckControl { ccEdit, ccCheckBox, ccRadioButton, ccRadioGroup, ccListBox, ccComboBox, ccColor, ccHotKey };

// A set of control kinds; each kind occupies the bit 1 << its position.
class TCheckControls {
public:
    constexpr TCheckControls() = default;
    constexpr TCheckControls(std::initializer_list<TCheckControl> kinds) {
        for (TCheckControl kind : kinds) Include(kind);
    }
    static constexpr TCheckControls FromByte(std::uint8_t bits) {
        TCheckControls set;
        set.FBits = bits;
        return set;
    }
    constexpr std::uint8_t Byte() const { return FBits; }
    constexpr bool Contains(TCheckControl kind) const { return (FBits & Bit(kind)) != 0; }
    constexpr TCheckControls& Include(TCheckControl kind) {
        FBits = static_cast<std::uint8_t>(FBits | Bit(kind));
        return *this;
    }
    constexpr TCheckControls& Exclude(TCheckControl kind) {
        FBits = static_cast<std::uint8_t>(FBits & ~Bit(kind));
        return *this;
    }
    constexpr bool operator==(const TCheckControls&) const = default;

private:
    static constexpr unsigned Bit(TCheckControl kind) { return 1u << static_cast<unsigned>(kind); }
    std::uint8_t FBits = 0;
};

class TAutoIni : public TComponent {
public:
    explicit TAutoIni(TComponent* owner);
    ~TAutoIni() override;

    // The section of all keys; an empty one becomes the executable's file
    // name at the first load or save.
    std::string Section;
    // INI file name relative to the executable's folder; empty: the
    // executable's path with the extension ".ini".
    std::string AIniFileName;
    TCheckControls CheckControls = TCheckControls::FromByte(0xFF);
    // Keep the owner form's top and left.
    bool CheckWinState = false;
    // Also its height and width (only together with CheckWinState).
    bool CheckWinSize = false;
    // Keep only controls whose Tag equals EnableTag.
    bool CheckTag = false;
    std::int32_t EnableTag = 0;
    // Use the bare file name, which places the INI file in the Windows directory.
    bool MakeIniWinDir = false;
    // Kept with the other settings; nothing reads it.
    std::string RegKey;

    // Fills an empty Section and computes IniPath; the first step of every
    // load and save (its errors are not reported by a message box).
    void ResolveIniPath();
    const std::string& IniPath() const { return FIniPath; }

    void LoadSettings();
    void SaveSettings();
    const char* ClassName() const override { return "TAutoIni"; }

private:
    enum class TDirection { drSave, drLoad };
    // Opens the INI file, moves the window position and the stored controls
    // in the given direction and closes the file; on failure shows the
    // error report and raises the error again.
    void Transfer(TDirection direction);
    void TransferWindow(TDirection direction);
    void TransferControls(TWinControl& container, TDirection direction);
    void SaveControl(TControl& control, TCheckControl kind);
    void LoadControl(TControl& control, TCheckControl kind);

    std::string FIniPath;
    std::unique_ptr<TIniFile> FIniFile;
};

}  // namespace quirn
