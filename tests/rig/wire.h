/* The framing the stand-in libusb and the FunctionFS interposer use on their socket pairs.
 * Shared by C and C++ code. Every message starts with this header; a transfer's bytes follow. */
#pragma once

#include <stdint.h>

enum {
    RIG_MSG_DATA = 1,     /* bytes of one device write or one host transfer (may be empty: a ZLP) */
    RIG_MSG_ACK = 2,      /* the peer consumed message `seq` entirely */
    RIG_MSG_WITHDRAW = 3, /* the device's write `seq` was interrupted: drop what is left of it */
    RIG_MSG_EVENT = 4,    /* ep0: one struct usb_functionfs_event follows */
    RIG_MSG_STALL = 5,    /* ep0: the function halted control request `seq` */
};

struct rig_header {
    uint8_t type;
    uint8_t pad[3];
    uint32_t seq;
};

/* Largest payload of one message; longer writes are split at packet boundaries. */
#define RIG_MAX_PAYLOAD 65536

/* The device side finds its endpoints at these descriptor numbers (ep0..ep3). */
#define RIG_FIRST_FD 3
