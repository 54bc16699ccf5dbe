/*
 * Builds the Japanese messages for plug-ins that refused a picture or faulted. Every fault message
 * starts with PlugInFaultHead's wording, so hangs, faults and process ends read alike.
 */
#include "spi/PlugInMessages.h"

#include "platform/process/FaultGuard.h"

namespace quirn {

std::string PlugInRefusalMessage(const std::string& fileName, const char* entry, const std::string& reason) {
    return "プラグイン " + fileName + " の " + entry + " は画像を返しませんでした (" + reason + ")。";
}

std::string PlugInFaultHead(const std::string& fileName, const char* entry, const std::string& reason) {
    return "プラグイン " + fileName + " が " + entry + " の実行中に異常終了しました (" + reason + ")";
}

// Passes on to the reason overload with the fault's own description.
std::string PlugInFaultMessage(const std::string& fileName, const char* entry, const TFault& fault) {
    return PlugInFaultMessage(fileName, entry, fault.Description());
}

std::string PlugInFaultMessage(const std::string& fileName, const char* entry, const std::string& reason) {
    return PlugInFaultHead(fileName, entry, reason) + "。このプラグインは使用しません。";
}

}  // namespace quirn
