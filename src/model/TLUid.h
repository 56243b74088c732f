#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FeValue.h"

// Record identifiers: the 8 bytes that name a record in every copy of the database (the desktop
// file, the handheld's file, import and export records), which merging and importing match by.
//
//   new UID:        machine number (2 bytes) | sequence number (2) | seconds since 1904-01-01
//                   local time (4), each big-endian
//   well-known UID: six zero bytes | 16-bit id, big-endian (seeded records; for transaction
//                   types byte 6 carries the flags 0x80 debit and 0x40 check)
//   nil UID:        eight zero bytes (also counts as well-known, id 0)
//
// The C-style layers hold a UID as a byte array (CUID), the entities as an 8-byte fe::Data.
// New UIDs come from the process-wide TLUidGenerator (see there for threads).

constexpr size_t kUidLength = 8;
using CUID = std::array<uint8_t, kUidLength>;

void UID_Create(uint8_t* dest);
void UID_Create(CUID& dest);
// A new UID: the default uid of new records.
fe::Data UID_CreateAsData();

void UID_Copy(uint8_t* dest, const uint8_t* source);
void UID_Copy(CUID& dest, const CUID& source);
bool UID_Equal(const uint8_t* a, const uint8_t* b);
bool UID_Equal(const CUID& a, const CUID& b);
bool UID_IsNil(const uint8_t* uid);
bool UID_IsNil(const CUID& uid);
void UID_SetToNil(uint8_t* uid);
void UID_SetToNil(CUID& uid);
// Bytes 0-5 zero: a seeded record's UID, or nil.
bool UID_IsWellKnown(const uint8_t* uid);
bool UID_IsWellKnown(const CUID& uid);

fe::Data UID_ToData(const uint8_t* uid);
fe::Data UID_ToData(const CUID& uid);
// The first 8 bytes of the data; shorter data is padded with zeros, null data gives nil.
void UID_CopyFromData(uint8_t* dest, const fe::Data* data);
void UID_CopyFromData(uint8_t* dest, const fe::Data& data);
void UID_CopyFromData(CUID& dest, const fe::Data* data);
void UID_CopyFromData(CUID& dest, const fe::Data& data);

// Six zero bytes, then the id's high and low byte.
void UID_SetWellKnown(uint8_t* dest, uint16_t id);
CUID UID_WellKnown(uint16_t id);
fe::Data UID_WellKnownAsData(uint16_t id);

// The text that orders records by UID: lower-case hex in two groups of four bytes within angle
// brackets ("<0001a2b3 c4d5e6f7>"), so that text order is byte order.
std::string UID_Description(const fe::Data& uid);

// This machine's number: the CRC of its first network interface's hardware address.
uint16_t GetMachineSpecificCrc();
// CRC-16 with the CCITT polynomial 0x1021, most significant bit first, no reflection, no final
// XOR, continued from `start`.
uint16_t Crc16CalcBlock(const void* bytes, uint16_t length, uint16_t start);
// The Mersenne Twister MT19937 shared with UID_Create; unseeded, it starts from seed 5489.
void RandomNumberInit(uint32_t seed);
uint32_t RandomNumber();
