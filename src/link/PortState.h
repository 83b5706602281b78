// The answer to the port-state request.
#pragma once

#include <cstddef>
#include <cstdint>

// A TUDP_HEADER (signature 0x00F2, facility 2, command type 1) whose DataSize counts the port
// blocks that follow, 16 bytes each (DataSize >> 4 blocks; its low four bits are not looked at),
// and room for six blocks.
#pragma pack(push, 1)
struct RND_BLOC_OTHERCONN {
    uint16_t StateSoc;    // 4 available, 12 not available, 0xF0FF closed; else no information
    uint8_t RemoteMAC[6]; // the client's MAC address, first byte first
    uint8_t RemoteIP[4];  // the client's IPv4 address, first octet first
    uint16_t RemotePort;  // the client's TCP port
    uint16_t localPort;   // the controller's own TCP port that the block describes
};

struct TUDP_RD_OTHER_CONNECT {
    uint16_t Signature;
    uint8_t Facility;
    uint8_t CmdType;
    uint16_t DataSize;
    RND_BLOC_OTHERCONN Bloc_1;
    RND_BLOC_OTHERCONN Bloc_2;
    RND_BLOC_OTHERCONN Bloc_3;
    RND_BLOC_OTHERCONN Bloc_4;
    RND_BLOC_OTHERCONN Bloc_5;
    RND_BLOC_OTHERCONN Bloc_6;
};
#pragma pack(pop)

static_assert(sizeof(RND_BLOC_OTHERCONN) == 16);
static_assert(sizeof(TUDP_RD_OTHER_CONNECT) == 102);
static_assert(offsetof(RND_BLOC_OTHERCONN, RemoteMAC) == 2);
static_assert(offsetof(RND_BLOC_OTHERCONN, RemoteIP) == 8);
static_assert(offsetof(RND_BLOC_OTHERCONN, RemotePort) == 12);
static_assert(offsetof(RND_BLOC_OTHERCONN, localPort) == 14);
static_assert(offsetof(TUDP_RD_OTHER_CONNECT, DataSize) == 4);
static_assert(offsetof(TUDP_RD_OTHER_CONNECT, Bloc_1) == 6);
static_assert(offsetof(TUDP_RD_OTHER_CONNECT, Bloc_6) == 86);
