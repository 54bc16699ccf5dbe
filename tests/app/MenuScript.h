// Answers the program's context menus in tests: records the items as they
// would have been shown and chooses the one named by Choose (none if empty).
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ScriptedDialogs.h"
#include "ui/Menus.h"

struct MenuScript : ScriptedDialogs {
    struct Shown {
        std::string caption;
        bool enabled;
    };
    int Popup(const quirn::TPopupMenu& menu) override {
        shown.clear();
        int chosen = -1;
        for (std::size_t i = 0; i < menu.Items.size(); ++i) {
            shown.push_back({menu.Items[i].Caption, menu.Items[i].Enabled});
            if (menu.Items[i].Caption == choose) chosen = static_cast<int>(i);
        }
        choose.clear();
        return chosen;
    }
    bool Enabled(const std::string& caption) const {
        for (const Shown& s : shown)
            if (s.caption == caption) return s.enabled;
        ADD_FAILURE() << caption << " not in the menu";
        return false;
    }
    std::string choose;
    std::vector<Shown> shown;
};
