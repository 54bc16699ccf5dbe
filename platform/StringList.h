// TStrings / TStringList: an ordered list of UTF-8 strings.
#pragma once

#include <string>
#include <vector>

namespace quirn {

class TStrings {
public:
    virtual ~TStrings() = default;
    int Count() const { return static_cast<int>(FItems.size()); }
    const std::string& operator[](int index) const { return FItems.at(static_cast<std::size_t>(index)); }
    const std::string& Strings(int index) const { return (*this)[index]; }
    virtual int Add(const std::string& text) {
        FItems.push_back(text);
        return Count() - 1;
    }
    virtual void Clear() { FItems.clear(); }
    void Delete(int index) { FItems.erase(FItems.begin() + index); }
    int IndexOf(const std::string& text) const;
    const std::vector<std::string>& Items() const { return FItems; }
    // Lines joined with CR LF, each line ended.
    std::string Text() const;

protected:
    std::vector<std::string> FItems;
};

class TStringList : public TStrings {};

}  // namespace quirn
