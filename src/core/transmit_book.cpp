/*
 * Keeps the holders and the start of the transmission: keying adds a holder, a release reports
 * whether the last one went, and unkeying clears both.
 */
#include "core/transmit_book.h"

#include <algorithm>

namespace hf {
namespace {

bool contains(const std::vector<int>& list, int holder) {
  return std::find(list.begin(), list.end(), holder) != list.end();
}

void remove(std::vector<int>& list, int holder) {
  list.erase(std::remove(list.begin(), list.end(), holder), list.end());
}

}  // namespace

void book_keyed(TransmitBook& book, int holder, int64_t now_ms) {
  if (!contains(book.holders, holder)) book.holders.push_back(holder);
  remove(book.quit_holders, holder);
  // A further TX; keeps the first time: keyed at 1000 and 5000 with a limit of 300000, the limit
  // falls at 301000.
  if (book.keyed_at_ms < 0) book.keyed_at_ms = now_ms;
}

void book_unkeyed(TransmitBook& book) {
  book.holders.clear();
  book.quit_holders.clear();
  book.keyed_at_ms = -1;
}

// Leaves keyed_at_ms set even when it returns true; book_unkeyed is what ends the transmission
// here.
bool book_release(TransmitBook& book, int holder) {
  if (!contains(book.holders, holder)) return false;
  remove(book.holders, holder);
  remove(book.quit_holders, holder);
  return book.holders.empty();
}

void book_quit(TransmitBook& book, int holder) {
  if (contains(book.holders, holder) && !contains(book.quit_holders, holder))
    book.quit_holders.push_back(holder);
}

bool book_holds(const TransmitBook& book, int holder) {
  return contains(book.holders, holder);
}

int64_t book_limit_at(const TransmitBook& book, int64_t limit_ms) {
  if (book.keyed_at_ms < 0 || limit_ms <= 0) return -1;
  return book.keyed_at_ms + limit_ms;
}

}  // namespace hf
