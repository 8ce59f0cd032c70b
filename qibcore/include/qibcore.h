/* C interface of the host runtime. Every call returns a 16-bit status,
 * 0 for success. Thread-safe: drivers call it from many threads at once. */
#ifndef QIBCORE_H
#define QIBCORE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(QIBCORE_BUILD)
#define QIB_API __attribute__((visibility("default")))
#else
#define QIB_API
#endif

typedef uint16_t QibStatus;
typedef uint8_t QibClientId;

enum {
  QIB_OK = 0,
  QIB_ERR_NO_MESSAGE = 1,
  QIB_ERR_BAD_CLIENT = 2,
  QIB_ERR_BAD_ARGUMENT = 3,
  QIB_ERR_BAD_GATE = 4,
  QIB_ERR_NOT_FOUND = 5, /* gate address text unknown */
  QIB_ERR_FULL = 6,
  QIB_ERR_IO = 7
};

/* Message kinds. The end order is sticky: once posted to a client every
 * wait on it answers with it, so every thread of a driver sees it. */
#define QIB_MSG_END 0x0001u
#define QIB_MSG_PARSE_COMPLETED 0x0002u

#define QIB_STATUS_PARSE 0x8000u
#define QIB_CODE_PARSE_COMPLETED 0x82u

typedef struct QibMessage {
  /* Set by the caller before the wait: the kinds it takes. 0 takes the
   * end order only, so a zero-filled buffer never consumes a parse
   * completion meant for another thread. */
  uint32_t accept;
  uint32_t kind;   /* filled: QIB_MSG_END or QIB_MSG_PARSE_COMPLETED */
  uint16_t status; /* 0x8000 for a parse completion */
  uint16_t code;   /* 0x82 for a parse completion */
  uint32_t driverNumber;
} QibMessage;

/* Value kinds of QibGetGateVal. */
#define QIB_VAL_RAW 11 /* the value as stored, as double */
#define QIB_VAL_ENG 16 /* the engineering value, as double */

#define QIB_ADDRESS_SIZE 256
#define QIB_NAME_SIZE 64

/* Gate definition record filled by QibGetGateDef. */
typedef struct QibGateDef {
  uint32_t gateId;
  uint32_t driverNumber;
  uint32_t gateType;
  char address[QIB_ADDRESS_SIZE];
  char name[QIB_NAME_SIZE];
  /* two-point linear scale: raw rawLow..rawHigh maps to engLow..engHigh */
  double rawLow;
  double rawHigh;
  double engLow;
  double engHigh;
  uint32_t scanPeriodMs;
} QibGateDef;

QIB_API QibStatus QibMkClient(const char* name, int32_t a, int32_t b, QibClientId* id);
QIB_API QibStatus QibRmClient(QibClientId id);
QIB_API QibStatus QibWaitMsg(QibClientId id, QibMessage* msg, uint32_t waitMs);

QIB_API QibStatus QibGetGateIdByAddressStr(QibClientId id, uint32_t driverNumber,
                                           const char* address, uint32_t* gateId);
/* driverIndex is the driver number - 1; bit -1 means none. */
QIB_API QibStatus QibGetGateIdByAddress(QibClientId id, uint32_t driverIndex, int32_t station,
                                        char memoryType, int32_t address, int32_t bit,
                                        uint32_t* gateId);

QIB_API QibStatus QibPutGateVal(QibClientId id, uint32_t gateId, int32_t kind, double value,
                                int64_t timeStamp, int32_t reserved);
QIB_API QibStatus QibGetGateVal(QibClientId id, int32_t kind, uint32_t gateId, double* value,
                                int32_t a, int32_t b);
/* raw: a 16-bit value in bits 16..31, or a 32-bit value whole. By gate
 * type: 0 and 2 unsigned 16, 1 signed 16, 3 the bits of a 32-bit float,
 * 4 signed 32, 5 unsigned 32 (each through the gate's scale); 6 digital:
 * bits 16..31, non-zero cooks to 1, never scaled. String gates and values
 * that do not fit the gate's raw range fail. UnCook rounds to nearest. */
QIB_API QibStatus QibCook(QibClientId id, uint32_t gateId, uint32_t raw, double* value);
QIB_API QibStatus QibUnCook(QibClientId id, uint32_t gateId, double value, uint32_t* raw);

QIB_API QibStatus QibGetGateStr(QibClientId id, int32_t kind, uint32_t gateId, char* buffer,
                                uint32_t size);
QIB_API QibStatus QibPutGateStr(QibClientId id, uint32_t gateId, int32_t kind, const char* text);

QIB_API QibStatus QibGetGateDef(QibClientId id, uint32_t gateId, QibGateDef* def);
QIB_API QibStatus QibGetGateCount(QibClientId id, int32_t a, int32_t b, uint32_t* count, int32_t c);
QIB_API QibStatus QibSetGateFlag(QibClientId id, uint32_t gateId, int32_t flag, int32_t on);

QIB_API QibStatus QibSetPlcCommStatus(QibClientId id, uint32_t driverNumber, int32_t station,
                                      int32_t a, int32_t failed);
QIB_API QibStatus QibGetPlcCommStatus(QibClientId id, uint32_t driverNumber, int32_t station,
                                      int32_t* status);

/* Fills buffer with the data directory, ending with '/': QIBCORE_DATA_DIR
 * when set, else the current directory. which must be 4; size 0 stands for
 * a buffer of 260 characters. A directory that does not fit fails
 * (QIB_ERR_FULL) and leaves the buffer alone. */
QIB_API QibStatus QibGetFilePathSufix(int32_t which, char* buffer, uint32_t size);

/* The host's `err` channel: one diagnostic line; the class is 0, 8, 32 or
 * 64. Named QibErr because the C library already exports err(3). */
QIB_API int32_t QibErr(int32_t msgClass, const char* text);

/* The file a driver takes its own configuration from, told whether it
 * exists or not: the host starts the driver again on SIGHUP when the file
 * changed. Optional for a driver, as QibConfigLineProblem below. */
QIB_API QibStatus QibConfigFile(uint32_t driverNumber, const char* fileName);

/* A line of a driver's own configuration file that the driver refused or
 * found out of range, after it reported its message about it: the host
 * names the file and line in its check and at the start. A driver finds
 * the call optional: hosts without it load the driver all the same. */
QIB_API QibStatus QibConfigLineProblem(uint32_t driverNumber, const char* fileName,
                                       uint32_t line);

#define QIB_VPI_DATA_SIZE 160
#define QIB_VPI_SLOTS 32
QIB_API QibStatus QibQib2ReadVpiDefFile(QibClientId id);
/* record: byte 0 slot (set by the caller), 4..19 title, 20.. library name */
QIB_API QibStatus QibQib2GetVpiData(QibClientId id, uint32_t slot, void* record);

#ifdef __cplusplus
}
#endif

#endif
