// The caller's port: the kit's side of the FOSSIL driver (INT 14h). Every
// byte to and from the caller passes through here; the driver behind
// Os.Fossil is the Linux emulation in host/ or a fake in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace torvex {

/// Opens the port (1Ch, falling back to 04h) and returns FossilPresent.
/// In local mode no driver is called and the answer is true.
bool FossilStart();
/// Writes the driver's lines for the debug log (FossilNote) that have not
/// been written yet, when the host says there are some (FossilNoteWaiting).
/// The port's opening and every clock tick call it.
void LogFossilNotes();
/// Closes the port with the opening function plus one; nothing when never opened.
void FossilStop();
/// Sends one byte; nothing in local mode. A driver time-out ends the program with 7.
void SendChar(std::uint8_t Ch);
/// Sends a block, the same bytes SendChar would send one by one; nothing in
/// local mode. What the driver's buffer takes goes in one call (function
/// 19h); when it takes less, the next byte goes through SendChar, with its
/// wait for room, its carrier test and its time-out, and the rest follows
/// as a block again.
void SendBlock(std::string_view Bytes);
/// Function 19h alone: offers at most MaxBlock bytes of Bytes and returns
/// the count the driver took (0 from a driver that does not answer).
std::size_t TransmitBlock(std::string_view Bytes);
/// The most one function 19h call offers. A driver that does not know the
/// function leaves AX at 1900h, more than this, so it reads as 0 taken.
inline constexpr std::size_t MaxBlock = 4096;
/// Reads one waiting byte (function 02h).
std::uint8_t ReceiveChar();
/// A byte from the caller is waiting (03h, AH bit 0).
bool CharWaiting();
/// Room in the transmit buffer (03h, AH bit 5); true in local mode.
bool TransmitRoom();
/// Carrier detect (03h, AL bit 7).
bool CarrierPresent();
/// What one status call (03h) says of the line: room in the transmit
/// buffer (AH bit 5) and carrier (AL bit 7), as TransmitRoom and
/// CarrierPresent read them; both true in local mode, without a call.
struct LineState {
  bool Room = true;
  bool Carrier = true;
};
LineState PortState();
/// Raises (1) or lowers (0) DTR (06h).
void SetDtr(std::uint8_t Raise);
/// Drops the caller: DTR low, 700 ms, DTR high.
void HangUp();
/// CTS/RTS flow control on (0Fh with 02h).
void EnableFlowControl();

}  // namespace torvex
