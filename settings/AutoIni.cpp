#include "settings/AutoIni.h"

#include <windows.h>

#include <optional>
#include <string>

#include "platform/files/IniFile.h"
#include "platform/ScopeExit.h"
#include "platform/SysUtils.h"
#include "ui/Dialogs.h"
#include "ui/ExtCtrls.h"
#include "ui/Forms.h"
#include "ui/StdCtrls.h"

namespace quirn {

namespace {

// The owner is not the kind of object the operation needs.
constexpr char kInvalidCast[] = "無効な型キャストです";

// Keys 33 to 47 (Page Up to Help) are extended keys, which the hot-key box
// names as keypad keys unless it sees them pressed with the extended flag;
// so the press is replayed with this lParam: repeat count 1, scan code 0x48,
// extended key.
constexpr LPARAM kHotKeyMessageParam = 0x01480001;

std::string ExecutableFileName() {
    std::string name = ExeFileName();
    if (name.empty()) throw Exception("実行ファイルの名前を取得できません");
    return name;
}

// What follows the last path separator or drive colon.
std::string BareFileName(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/:");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// The first of the rules for stored control kinds that the control's class
// meets, if that kind is switched on; the kinds are tested in their order.
std::optional<TCheckControl> StoredKind(TControl& control, TCheckControls kinds) {
    auto is = [&](bool classMatches, TCheckControl kind) { return classMatches && kinds.Contains(kind); };
    if (is(dynamic_cast<TCustomEdit*>(&control), TCheckControl::ccEdit)) return TCheckControl::ccEdit;
    if (is(dynamic_cast<TCustomCheckBox*>(&control), TCheckControl::ccCheckBox)) return TCheckControl::ccCheckBox;
    if (is(dynamic_cast<TRadioButton*>(&control), TCheckControl::ccRadioButton)) return TCheckControl::ccRadioButton;
    if (is(dynamic_cast<TCustomRadioGroup*>(&control), TCheckControl::ccRadioGroup)) return TCheckControl::ccRadioGroup;
    // Combo boxes share the list box's class here, but they are a kind of
    // their own: a list box rule must never take one.
    const bool comboBox = dynamic_cast<TCustomComboBox*>(&control) != nullptr;
    if (is(dynamic_cast<TCustomListBox*>(&control) && !comboBox, TCheckControl::ccListBox))
        return TCheckControl::ccListBox;
    if (is(comboBox, TCheckControl::ccComboBox)) return TCheckControl::ccComboBox;
    if (is(dynamic_cast<TShape*>(&control), TCheckControl::ccColor)) return TCheckControl::ccColor;
    if (is(dynamic_cast<TCustomHotKey*>(&control), TCheckControl::ccHotKey)) return TCheckControl::ccHotKey;
    return std::nullopt;
}

}  // namespace

TAutoIni::TAutoIni(TComponent* owner) : TComponent(owner) {}

TAutoIni::~TAutoIni() = default;

void TAutoIni::ResolveIniPath() {
    const std::string exe = ExecutableFileName();
    if (Section.empty()) Section = ExtractFileName(exe);
    FIniPath = AIniFileName.empty() ? ChangeFileExt(exe, ".ini") : ExtractFilePath(exe) + AIniFileName;
    if (MakeIniWinDir) FIniPath = BareFileName(FIniPath);
}

void TAutoIni::SaveSettings() {
    ResolveIniPath();
    Transfer(TDirection::drSave);
}

void TAutoIni::LoadSettings() {
    ResolveIniPath();
    Transfer(TDirection::drLoad);
}

void TAutoIni::Transfer(TDirection direction) {
    try {
        TScopeExit closeFile([this] { FIniFile.reset(); });
        FIniFile = std::make_unique<TIniFile>(FIniPath);
        if (CheckWinState) TransferWindow(direction);
        auto* container = dynamic_cast<TWinControl*>(Owner());
        if (!container) throw Exception(kInvalidCast);
        TransferControls(*container, direction);
    } catch (...) {
        // The INI file object is gone by now; the caller reports the error again.
        ShowMessage(direction == TDirection::drSave ? "Can not save to IniFile" : "Can not load from IniFile");
        throw;
    }
}

void TAutoIni::TransferWindow(TDirection direction) {
    auto* form = dynamic_cast<TCustomForm*>(Owner());
    if (!form) throw Exception(kInvalidCast);
    const std::string& name = form->Name();
    TIniFile& ini = *FIniFile;
    if (direction == TDirection::drSave) {
        ini.WriteInteger(Section, name + "Top", form->Top());
        ini.WriteInteger(Section, name + "Left", form->Left());
        if (CheckWinSize) {
            ini.WriteInteger(Section, name + "height", form->Height());
            ini.WriteInteger(Section, name + "width", form->Width());
        }
        return;
    }
    form->SetTop(ini.ReadInteger(Section, name + "Top", 0));
    form->SetLeft(ini.ReadInteger(Section, name + "Left", 0));
    if (CheckWinSize) {
        form->SetHeight(ini.ReadInteger(Section, name + "height", form->Height()));
        form->SetWidth(ini.ReadInteger(Section, name + "width", form->Width()));
    }
}

// Depth first over the children (graphic ones first, then windowed ones, as
// they were placed); a container is walked whatever its Tag.
void TAutoIni::TransferControls(TWinControl& container, TDirection direction) {
    const int count = container.ControlCount();
    for (int i = 0; i < count; ++i) {
        TControl& child = *container.Controls(i);
        if (const auto kind = StoredKind(child, CheckControls)) {
            if (CheckTag && child.Tag() != EnableTag) continue;
            if (direction == TDirection::drSave) SaveControl(child, *kind);
            else LoadControl(child, *kind);
        } else if (auto* windowed = dynamic_cast<TWinControl*>(&child); windowed && windowed->ControlCount() > 0) {
            TransferControls(*windowed, direction);
        }
    }
}

void TAutoIni::SaveControl(TControl& control, TCheckControl kind) {
    TIniFile& ini = *FIniFile;
    const std::string& key = control.Name();
    switch (kind) {
        case TCheckControl::ccEdit: ini.WriteString(Section, key, control.Text()); break;
        case TCheckControl::ccCheckBox:
        case TCheckControl::ccRadioButton:
            ini.WriteBool(Section, key, static_cast<TButtonControl&>(control).Checked());
            break;
        case TCheckControl::ccRadioGroup:
            ini.WriteInteger(Section, key, static_cast<TCustomRadioGroup&>(control).ItemIndex());
            break;
        case TCheckControl::ccListBox:
        case TCheckControl::ccComboBox:
            ini.WriteInteger(Section, key, static_cast<TCustomListBox&>(control).ItemIndex());
            break;
        case TCheckControl::ccColor: ini.WriteInteger(Section, key, static_cast<TShape&>(control).BrushColor()); break;
        case TCheckControl::ccHotKey:
            ini.WriteInteger(Section, key,
                             static_cast<std::int32_t>(static_cast<TCustomHotKey&>(control).HotKey() & 0xFFFF));
            break;
    }
}

void TAutoIni::LoadControl(TControl& control, TCheckControl kind) {
    const TIniFile& ini = *FIniFile;
    const std::string& key = control.Name();
    switch (kind) {
        case TCheckControl::ccEdit: control.SetText(ini.ReadString(Section, key, control.Text())); break;
        case TCheckControl::ccCheckBox:
        case TCheckControl::ccRadioButton: {
            // A grayed check box counts as unchecked, so it ends up unchecked.
            auto& button = static_cast<TButtonControl&>(control);
            button.SetChecked(ini.ReadBool(Section, key, button.Checked()));
            break;
        }
        case TCheckControl::ccRadioGroup: {
            auto& group = static_cast<TCustomRadioGroup&>(control);
            group.SetItemIndex(ini.ReadInteger(Section, key, group.ItemIndex()));
            break;
        }
        case TCheckControl::ccListBox:
        case TCheckControl::ccComboBox: {
            auto& list = static_cast<TCustomListBox&>(control);
            list.SetItemIndex(ini.ReadInteger(Section, key, list.ItemIndex()));
            break;
        }
        case TCheckControl::ccColor: {
            auto& shape = static_cast<TShape&>(control);
            shape.SetBrushColor(ini.ReadInteger(Section, key, shape.BrushColor()));
            break;
        }
        case TCheckControl::ccHotKey: {
            auto& box = static_cast<TCustomHotKey&>(control);
            const std::int32_t value = ini.ReadInteger(Section, key, static_cast<std::int32_t>(box.HotKey()));
            box.SetHotKey(static_cast<unsigned>(value));
            const std::int32_t low = value & 0xFFF;
            if (low > 32 && low < 48) {
                const auto wParam = static_cast<WPARAM>(value);
                ::PostMessageW(box.Handle(), WM_KEYDOWN, wParam, kHotKeyMessageParam);
                ::PostMessageW(box.Handle(), WM_KEYUP, wParam, kHotKeyMessageParam);
            }
            break;
        }
    }
}

}  // namespace quirn
