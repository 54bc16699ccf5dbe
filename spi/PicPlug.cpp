/*
 * Copies a plug-in's path and its four information answers into the description fields.
 */
#include "spi/PicPlug.h"

#include "platform/SysUtils.h"

namespace quirn {

void TPicPlug::SetTexts(const std::string& path, const std::string (&texts)[4]) {
    FileName = path;
    Folder = ExtractFilePath(path);
    // The array index is the information number.
    ApiVersion = texts[0];
    PlugInName = texts[1];
    Pattern = texts[2];
    PatternName = texts[3];
}

}  // namespace quirn
