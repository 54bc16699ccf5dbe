// The words in which the program tells of a plug-in that failed. Each names
// the module file and the export that was called.
#pragma once

#include <string>

namespace quirn {

struct TFault;

// "プラグイン <fileName> の <entry> は画像を返しませんでした (<reason>)。"
std::string PlugInRefusalMessage(const std::string& fileName, const char* entry, const std::string& reason);

// "プラグイン <fileName> が <entry> の実行中に異常終了しました (<reason>)",
// the head of the messages below.
std::string PlugInFaultHead(const std::string& fileName, const char* entry, const std::string& reason);
// The head, then "。このプラグインは使用しません。"
std::string PlugInFaultMessage(const std::string& fileName, const char* entry, const TFault& fault);
// The same with the reason in words ("応答がありません (5 秒)").
std::string PlugInFaultMessage(const std::string& fileName, const char* entry, const std::string& reason);

}  // namespace quirn
