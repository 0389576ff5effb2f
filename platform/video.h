// Video services: the text screen of the calling process. A 16-bit
// interface; every call takes video handle 0. Return codes are 0 for success,
// non-zero when the service failed.
#pragma once

#include <cstdint>

// The screen mode. Only the named fields are used; the rest of the 34-byte
// record carries whatever the service last reported.
struct VIOMODEINFO {
  uint16_t cb;      // size of the record: 34
  uint8_t fbType;   // bit 0x01 text mode with colour, 0x02 graphics, 0x04 colour burst off
  uint8_t color;    // colour bits: 4 for 16 colours, 0 for monochrome
  uint16_t col;     // screen columns
  uint16_t row;     // screen rows
  uint16_t hres;    // horizontal resolution in pixels
  uint16_t vres;    // vertical resolution in pixels
  uint8_t reserved[22];
};
static_assert(sizeof(VIOMODEINFO) == 34);

struct VIOCONFIGINFO {
  uint16_t cb;       // size of the record: 32
  uint16_t adapter;  // 0 monochrome, 1 CGA, 2 EGA, 3 VGA or better
  uint8_t reserved[28];
};
static_assert(sizeof(VIOCONFIGINFO) == 32);

enum : uint16_t { VIO_ADAPTER_MONO = 0, VIO_ADAPTER_CGA = 1, VIO_ADAPTER_EGA = 2, VIO_ADAPTER_VGA = 3 };

// Background intensity: with type 2, fs 0 makes attribute bit 7 blink the
// character, fs 1 makes it select a bright background.
struct VIOINTENSITY {
  uint16_t cb;    // 6
  uint16_t type;  // 2
  uint16_t fs;
};
static_assert(sizeof(VIOINTENSITY) == 6);

uint16_t VioGetMode(VIOMODEINFO* mode, uint16_t hvio);
uint16_t VioSetMode(VIOMODEINFO* mode, uint16_t hvio);
uint16_t VioGetConfig(uint16_t configId, VIOCONFIGINFO* config, uint16_t hvio);
uint16_t VioGetCurPos(uint16_t* row, uint16_t* column, uint16_t hvio);
// The cursor, for `count` characters about to be written at it, none of
// them a control character. Where the
// service can send them so that they land right wherever the screen's
// cursor is now, it answers from its own record of the cursor and spends
// nothing on finding out whether other output moved it.
uint16_t VioGetCurPosForText(uint16_t* row, uint16_t* column, uint16_t count, uint16_t hvio);
uint16_t VioSetCurPos(uint16_t row, uint16_t column, uint16_t hvio);
// Reads *length bytes of cells (character, attribute, ...) from (row, column)
// on; *length becomes the number of bytes read.
uint16_t VioReadCellStr(uint8_t* cells, uint16_t* length, uint16_t row, uint16_t column,
                        uint16_t hvio);
// Moves the rectangle up by `lines` and fills the freed lines with `cell`
// (character, attribute). 0xFFFF as bottom or right means the last row or
// column; a line count not less than the height blanks the rectangle.
uint16_t VioScrollUp(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right,
                     uint16_t lines, const uint8_t* cell, uint16_t hvio);
// Writes characters from (row, column) on, all in one attribute, wrapping to
// the next screen row, without moving the cursor.
uint16_t VioWrtCharStrAtt(const char* chars, uint16_t count, uint16_t row, uint16_t column,
                          const uint8_t* attr, uint16_t hvio);
// Writes at the cursor as a teletype would: bell rings, CR LF BS move.
uint16_t VioWrtTTY(const char* chars, uint16_t count, uint16_t hvio);
uint16_t VioSetState(void* state, uint16_t hvio);
