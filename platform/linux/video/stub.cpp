// Placeholder until the terminal host lands: no screen.
#include "platform/video.h"
// Every service here answers 1 at once and touches none of its arguments, so a caller's records,
// row, column and length keep whatever they held before. The terminal services answer 0 for
// success, so any nonzero answer reads as a refusal.
uint16_t VioGetMode(VIOMODEINFO*, uint16_t) { return 1; }
uint16_t VioSetMode(VIOMODEINFO*, uint16_t) { return 1; }
uint16_t VioGetConfig(uint16_t, VIOCONFIGINFO*, uint16_t) { return 1; }
uint16_t VioGetCurPos(uint16_t*, uint16_t*, uint16_t) { return 1; }
uint16_t VioSetCurPos(uint16_t, uint16_t, uint16_t) { return 1; }
uint16_t VioReadCellStr(uint8_t*, uint16_t*, uint16_t, uint16_t, uint16_t) { return 1; }
uint16_t VioScrollUp(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, const uint8_t*, uint16_t) { return 1; }
uint16_t VioWrtCharStrAtt(const char*, uint16_t, uint16_t, uint16_t, const uint8_t*, uint16_t) { return 1; }
uint16_t VioWrtTTY(const char*, uint16_t, uint16_t) { return 1; }
uint16_t VioSetState(void*, uint16_t) { return 1; }
