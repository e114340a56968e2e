#include "device/DeviceStatus.h"

#include "device/Ftd2xx.h"

namespace ktv {

const char* DeviceStatusMessage(DeviceStatus status) {
  switch (status) {
    case kDeviceOk:
      return "正常終了しました";
    case FT_DEVICE_NOT_FOUND:
      return "デバイスが見つかりません";
    case FT_DEVICE_NOT_OPENED:
      return "デバイスをオープンできません";
    case kInvalidArgument:
      return "パラメータが無効です";
    case kCommunicationFailure:
      return "通信エラーが発生しました";
    default:
      // FT_OTHER_ERROR and every status without a text of its own.
      return "その他のエラーが発生しました";
  }
}

}  // namespace ktv
