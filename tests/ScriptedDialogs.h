// Answers the program's message boxes and dialogs in tests, and records
// what would have been shown.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ui/Dialogs.h"

struct ShownBox {
    std::string text;
    std::string caption;
    UINT flags;
};

class ScriptedDialogs : public quirn::TDialogScript {
public:
    ScriptedDialogs() { quirn::SetDialogScript(this); }
    ~ScriptedDialogs() override { quirn::SetDialogScript(nullptr); }

    std::optional<int> MessageBox(const std::string& text, const std::string& caption, UINT flags) override {
        boxes.push_back({text, caption, flags});
        return IDOK;
    }
    std::optional<bool> Execute(quirn::TCommonDialog& dialog) override {
        executed.push_back(dialog.ClassName());
        if (answers.empty()) return false;  // cancelled
        auto answer = answers.front();
        answers.pop_front();
        return answer(dialog);
    }
    // The next dialog is answered by this function (its result: OK or cancel).
    void Then(std::function<bool(quirn::TCommonDialog&)> answer) { answers.push_back(std::move(answer)); }

    std::vector<ShownBox> boxes;
    std::vector<std::string> executed;
    std::deque<std::function<bool(quirn::TCommonDialog&)>> answers;
};
