#include "hardware/serial/serial_error.hpp"

namespace pluv::serial {

// Puts a fixed label for each kind in front of the detail; a value outside the three kinds gives
// the detail alone.
std::string SerialError::display() const {
  switch (kind_) {
    case Kind::PortNotConnected:
      return "串口未连接: " + detail_;
    case Kind::OperationFailed:
      return "串口操作失败: " + detail_;
    case Kind::DeviceError:
      return "串口设备错误: " + detail_;
  }
  return detail_;
}

}  // namespace pluv::serial
