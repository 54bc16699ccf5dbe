#include "platform/files/IniFile.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/IniFileEncoding.h"
#include "platform/files/ReplaceFile.h"
#include "platform/SysUtils.h"

namespace quirn {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsQuote(char c) { return c == '"' || c == '\''; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The name of a "[name]" line; the name runs to the line's last "]" so that
// names holding brackets (file names can) survive.
std::optional<std::string_view> SectionName(std::string_view line) {
    const std::string_view text = Trim(line);
    if (text.empty() || text.front() != '[') return std::nullopt;
    const std::size_t close = text.rfind(']');
    if (close == 0 || close == std::string_view::npos) return std::nullopt;
    return Trim(text.substr(1, close - 1));
}

struct TKeyValue {
    std::string_view key;
    std::string_view value;
};

std::optional<TKeyValue> KeyValue(std::string_view line) {
    const std::string_view text = Trim(line);
    if (text.empty() || text.front() == ';' || text.front() == '[') return std::nullopt;
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return TKeyValue{Trim(text.substr(0, equals)), Trim(text.substr(equals + 1))};
}

std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && IsQuote(value.front()) && value.front() == value.back())
        return value.substr(1, value.size() - 2);
    return value;
}

// The value as it goes on its line, so that reading it back gives it again.
std::string EncodeValue(std::string_view value) {
    value = value.substr(0, value.find_first_of("\r\n"));
    const bool keepEnds =
        !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) ||
                           (value.size() >= 2 && IsQuote(value.front()) && value.front() == value.back()));
    return keepEnds ? "\"" + std::string(value) + "\"" : std::string(value);
}

// An INI text split into lines, with the places of one section and key.
class TIniText {
public:
    explicit TIniText(std::string_view contents) : FDocument(DecodeIniFile(contents)), FLines(FDocument.lines) {}

    // Index of the first "[section]" line, or size() when there is none.
    std::size_t FindSection(std::string_view section) const {
        for (std::size_t i = 0; i < FLines.size(); ++i) {
            const auto name = SectionName(FLines[i].text);
            if (name && SameText(*name, section)) return i;
        }
        return FLines.size();
    }

    // One past the last line of the section whose header is at `header`.
    std::size_t SectionEnd(std::size_t header) const {
        std::size_t i = header + 1;
        while (i < FLines.size() && !SectionName(FLines[i].text)) ++i;
        return i;
    }

    // Index of the key's line in the section, or `end` when it has none.
    std::size_t FindKey(std::size_t header, std::size_t end, std::string_view ident) const {
        for (std::size_t i = header + 1; i < end; ++i) {
            const auto pair = KeyValue(FLines[i].text);
            if (pair && SameText(pair->key, ident)) return i;
        }
        return end;
    }

    std::optional<std::string> Value(std::string_view section, std::string_view ident) const {
        const std::size_t header = FindSection(section);
        if (header == FLines.size()) return std::nullopt;
        const std::size_t end = SectionEnd(header);
        const std::size_t line = FindKey(header, end, ident);
        if (line == end) return std::nullopt;
        return std::string(Unquote(KeyValue(FLines[line].text)->value));
    }

    // Replaces the key's line, adds it at the end of its section, or adds
    // the section at the end of the text.
    void SetValue(const std::string& section, const std::string& ident, const std::string& encoded,
                  const std::string& nativeEol) {
        const std::string eol = LineBreak(nativeEol);
        const std::size_t header = FindSection(section);
        if (header == FLines.size()) {
            EndLastLine(eol);
            FLines.push_back(NewLine("[" + section + "]", eol));
            FLines.push_back(NewLine(ident + "=" + encoded, eol));
            return;
        }
        const std::size_t end = SectionEnd(header);
        const std::size_t line = FindKey(header, end, ident);
        if (line != end) {
            FLines[line].text = std::string(KeyValue(FLines[line].text)->key) + "=" + encoded;
            FLines[line].edited = true;
            return;
        }
        // After the section's last non-blank line, so that blank lines
        // separating it from the next section stay where they are.
        std::size_t last = end - 1;
        while (last > header && Trim(FLines[last].text).empty()) --last;
        if (FLines[last].eol.empty()) FLines[last].eol = eol;
        FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(last + 1), NewLine(ident + "=" + encoded, eol));
    }

    // The file's bytes, in the encoding it was read in.
    std::string Join() const { return EncodeIniFile(FDocument); }

private:
    // New lines take the file's own line break, or the system's in a new file.
    std::string LineBreak(const std::string& nativeEol) const {
        for (const TIniLine& line : FLines)
            if (!line.eol.empty()) return line.eol;
        return nativeEol;
    }

    void EndLastLine(const std::string& eol) {
        if (!FLines.empty() && FLines.back().eol.empty()) FLines.back().eol = eol;
    }

    static TIniLine NewLine(std::string text, const std::string& eol) { return {std::move(text), eol, {}, true}; }

    TIniDocument FDocument;
    std::vector<TIniLine>& FLines;
};

}  // namespace

TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName)), FPath(ResolvePath(FFileName)) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& ident,
                                 const std::string& defaultValue) const {
    std::string contents;
    if (LoadText(FPath, contents) != TLoadResult::lrLoaded) return defaultValue;
    return TIniText(contents).Value(section, ident).value_or(defaultValue);
}

std::int32_t TIniFile::ReadInteger(const std::string& section, const std::string& ident,
                                   std::int32_t defaultValue) const {
    std::string text = ReadString(section, ident, "");
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text = "$" + text.substr(2);
    std::int32_t value = 0;
    return TryStrToInt(text, value) ? value : defaultValue;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& ident, bool defaultValue) const {
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
    std::string contents;
    // An existing file that cannot be read must not be replaced by one that
    // holds only this value.
    if (LoadText(FPath, contents) == TLoadResult::lrUnreadable)
        throw EIniFileException(FormatMessage("%s に書き込めません", FFileName));
    TIniText text(contents);
    text.SetValue(section, ident, EncodeValue(value), NativeLineBreak());
    if (!ReplaceContents(FPath, text.Join())) throw EIniFileException(FormatMessage("%s に書き込めません", FFileName));
}

void TIniFile::WriteInteger(const std::string& section, const std::string& ident, std::int32_t value) {
    WriteString(section, ident, IntToStr(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
    WriteString(section, ident, value ? "1" : "0");
}

TIniFile::TLoadResult TIniFile::LoadText(const std::string& path, std::string& contents) {
    const TLoadResult result = LoadFile(path, contents);
    return result == TLoadResult::lrLoaded && IsForeignEncoding(contents) ? TLoadResult::lrUnreadable : result;
}

bool TIniFile::ReplaceContents(const std::string& path, const std::string& contents) {
    try {
        TReplacementFile file(path);
        file.WriteBuffer(contents.data(), contents.size());
        return file.Commit();
    } catch (const Exception&) {
        return false;  // a folder that refuses the file, or a write that fails
    }
}

}  // namespace quirn
