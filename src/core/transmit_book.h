// Who holds the transmitter: the panel's own record, kept from the commands that go out and not
// from the radio's reports (a radio may report only its own front panel, or report seconds late).
// Once TX; has gone out for the operator or a client, the transmitter counts as on the air until
// an RX; is on the wire; an RX; that could not be written is owed, and goes first when the port is
// back. Pure: the controller feeds it what it sent and what became of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hf {

// A holder of the transmitter: the operator at the panel, or a network client by its id (> 0).
constexpr int OPERATOR_HOLDER = 0;

// How long a transmission may last when nothing else is configured, in seconds.
constexpr int DEFAULT_TX_LIMIT_S = 300;

struct TransmitBook {
  // The operator and the clients whose TX; put the transmitter on the air and who have not let it
  // go; a client that quit deliberately while keyed stays until an RX; (or the limit).
  std::vector<int> holders;
  std::vector<int> quit_holders;  // of holders: clients gone by their own q
  int64_t keyed_at_ms = -1;       // when the first TX; since the last RX; went out (-1: none)
  // An RX; that did not reach the port (it was away, or went away before the last byte): it is
  // the first text when the port is back.
  bool rx_owed = false;
  // The last RX; is on its way to the port; note is the row-24 text for when it is on the wire.
  bool rx_in_flight = false;
  std::string rx_note;
  int64_t rx_note_hold_ms = -1;
};

// TX; went out for holder at now_ms.
void book_keyed(TransmitBook& book, int holder, int64_t now_ms);
// RX; went out (from anyone): nobody holds the transmitter any more.
void book_unkeyed(TransmitBook& book);
// The panel believes the transmitter is on the air (or may be: an RX; is owed).
inline bool book_on_air(const TransmitBook& book) {
  return book.keyed_at_ms >= 0 || book.rx_owed;
}
// holder lets go without asking for RX; (a client that left, killed or reset). True when the
// transmitter must be switched off for it: it held it and nobody else does.
bool book_release(TransmitBook& book, int holder);
// A client quit deliberately: it keeps holding what it asked for, bounded by the limit.
void book_quit(TransmitBook& book, int holder);
bool book_holds(const TransmitBook& book, int holder);
// When the transmission reaches limit_ms (0: no limit), or -1 when not on the air.
int64_t book_limit_at(const TransmitBook& book, int64_t limit_ms);

}  // namespace hf
