/* Driver entry records shared by every host and both driver libraries.
 * Plain C, natural alignment, pointers at native width. */
#ifndef VPI_H
#define VPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum VpiFunctionCode {
  VPI_COLD_START = 1,
  VPI_WARM_START = 2,
  VPI_SINGLE_ADDRESS_PARSER = 3,
  VPI_BLOCK_ADDRESS_PARSER = 4,
  VPI_SINGLE_READ = 5,
  VPI_BLOCK_READ = 6,
  VPI_SINGLE_WRITE = 7,
  VPI_BLOCK_WRITE = 10,
  VPI_END_VPI = 11,
  VPI_CLOSE_COM = 12,
  VPI_REOPEN_COM = 13,
  VPI_GET_VPI_INFO = 14,
  VPI_CHANGE_VPI_PARAMS = 15,
  VPI_READ_INPUT = 17,
  VPI_WRITE_OUTPUT = 18,
  VPI_MAX_FUNCTION_CODE = 18
};

/* Results of VpiMain and the handlers. */
enum VpiResult { VPI_OK = 0, VPI_FAILED = 1, VPI_NOT_DONE = 2 };

typedef struct VpiRequest {
  void* instance; /* host-allocated DriverInstance block */
  uint32_t functionCode;
  uint32_t driverNumber;
  uint32_t reserved;
  void* data; /* record of the function code */
} VpiRequest;

typedef struct VpiInfo {
  uint32_t hostCode;
  const char* shortName;
  const char* banner; /* code page 437 bytes */
  uint32_t instanceSize;
  uint32_t portKind;
  uint16_t defaultBaud;
  uint16_t defaultByteSize;
  uint16_t defaultStopBits; /* 0 one, 1 one and a half, 2 two */
  uint16_t defaultParity;   /* 0 none, 1 odd, 2 even, 3 mark, 4 space */
  uint32_t infoFlags;
} VpiInfo;

#define VPI_PORT_NAME_SIZE 12

typedef struct StartParams {
  char portName[VPI_PORT_NAME_SIZE];
  uint32_t usePort;
  int32_t timeout; /* hundredths of a second */
  uint16_t baud;
  uint16_t byteSize;
  uint16_t stopBits;
  uint16_t parity;
} StartParams;

typedef struct ComParams {
  char portName[VPI_PORT_NAME_SIZE];
  int32_t timeout; /* 0 and -1 keep the current time-out */
  uint16_t baud;   /* ey24link: 0 keeps the current line settings */
  uint16_t byteSize;
  uint16_t stopBits;
  uint16_t parity;
} ComParams;

typedef struct WarmStartParams {
  uint32_t station;
} WarmStartParams;

typedef struct GateParseRecord {
  const char* text;
  uint32_t gateId;   /* 0 when the host did not give it */
  uint32_t gateType; /* see VpiGateType */
  uint32_t blockLength;
  int32_t station;
  int32_t memoryType;
  int32_t address;
  int32_t bit;
  int32_t blockLimit;
} GateParseRecord;

typedef struct GateIoRecord {
  const char* text;
  uint32_t selector;
  int32_t station;
  int32_t memoryType;
  int32_t address;
  int32_t bit;
  int32_t blockLimit;
  uint32_t hostWord; /* not read by the drivers */
  uint32_t count;
  uint32_t writeWord; /* used by the ey24link write path only */
  void* value;
} GateIoRecord;

/* Host gate type codes as the parsers check them. */
enum VpiGateType {
  VPI_GATE_ANALOG16 = 0,
  VPI_GATE_SIGNED16 = 1,
  VPI_GATE_ANALOG16_B = 2,
  VPI_GATE_FLOAT = 3, /* the bits of a 32-bit float */
  VPI_GATE_ANALOG32 = 4,
  VPI_GATE_UNSIGNED32 = 5,
  VPI_GATE_DIGITAL = 6,
  VPI_GATE_STRING = 7
};

typedef int32_t (*VpiMainFunction)(VpiRequest* request);

#ifdef __cplusplus
}
#endif

#endif
