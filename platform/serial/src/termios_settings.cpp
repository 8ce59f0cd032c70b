#include "platform/termios_settings.h"

namespace platform {
namespace {

speed_t StandardSpeed(uint32_t baud) {
  switch (baud) {
    case 50:
      return B50;
    case 75:
      return B75;
    case 110:
      return B110;
    case 134:
      return B134;
    case 150:
      return B150;
    case 200:
      return B200;
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 1800:
      return B1800;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    case 230400:
      return B230400;
    default:
      return B0;
  }
}

tcflag_t SizeFlag(uint8_t byteSize) {
  switch (byteSize) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

}  // namespace

bool ApplyLineSettings(termios& tio, const LineSettings& s) {
  // Raw bytes both ways. Parity errors are not turned into NUL bytes (no INPCK): the bytes reach
  // the caller as they came, as with error-character replacement off.
  tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                   IXANY | INPCK | IMAXBEL);
  tio.c_oflag &= ~OPOST;
  tio.c_lflag &= ~(ECHO | ECHONL | ECHOE | ECHOK | ICANON | ISIG | IEXTEN);
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  tio.c_cflag |= CREAD | CLOCAL | SizeFlag(s.byteSize);
  switch (s.parity) {
    case kParityOdd:
      tio.c_cflag |= PARENB | PARODD;
      break;
    case kParityEven:
      tio.c_cflag |= PARENB;
      break;
    case kParityMark:
      tio.c_cflag |= PARENB | CMSPAR | PARODD;
      break;
    case kParitySpace:
      tio.c_cflag |= PARENB | CMSPAR;
      break;
    default:
      break;
  }
  // The UART sends one and a half stop bits for CSTOPB with 5 data bits.
  if (s.stopBits != kOneStopBit) tio.c_cflag |= CSTOPB;
  if (s.rts == RtsControl::kHandshake) tio.c_cflag |= CRTSCTS;
  // With O_NONBLOCK, VMIN 1 makes an empty queue read as EAGAIN, so 0 means hang-up.
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  const speed_t speed = StandardSpeed(s.baud);
  if (speed == B0) return false;
  cfsetispeed(&tio, speed);
  cfsetospeed(&tio, speed);
  return true;
}

}  // namespace platform
