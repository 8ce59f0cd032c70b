/*
 * Stores the router's pages as vectors of words, where a page's size shows how far it has been
 * filled. Pages 0 and 1 start at full length, and Clear fills system pages with zero words where
 * it empties the others. Numbers outside the memory are no error here: reads give an empty page or
 * a zero word, Set returns false, and the rest do nothing.
 */
#include "sim/router291/page_memory.h"

namespace sim::router291 {

PageMemory::PageMemory() : pages_(kPageCount) {
  pages_[0].assign(kSystemPageWords, Word{});
  pages_[1].assign(kSystemPageWords, Word{});
}

const std::vector<Word>& PageMemory::Page(uint16_t page) const {
  // Static because the method returns a reference, which must stay valid after the call.
  static const std::vector<Word> kNone;
  return page < kPageCount ? pages_[page] : kNone;
}

Word PageMemory::Get(uint16_t page, std::size_t dw) const {
  const auto& words = Page(page);
  return dw < words.size() ? words[dw] : Word{};
}

bool PageMemory::Set(uint16_t page, std::size_t dw, const Word& value) {
  if (page >= kPageCount) return false;
  const std::size_t limit = page < kFirstCommandPage ? kSystemPageWords : kMaxPageWords;
  if (dw >= limit) return false;
  auto& words = pages_[page];
  // A page grows to reach the word, with zero words in the gap: setting DW 5 of an empty page
  // makes it six words long.
  if (words.size() <= dw) words.resize(dw + 1);
  words[dw] = value;
  return true;
}

void PageMemory::Clear(uint16_t page) {
  if (page >= kPageCount) return;
  if (page < kFirstCommandPage) {
    pages_[page].assign(kSystemPageWords, Word{});
  } else {
    pages_[page].clear();
  }
}

// System pages are refused, which keeps their fixed length; too long a list is cut to the page
// limit.
void PageMemory::Replace(uint16_t page, std::vector<Word> words) {
  if (page < kFirstCommandPage || page >= kPageCount) return;
  if (words.size() > kMaxPageWords) words.resize(kMaxPageWords);
  pages_[page] = std::move(words);
}

void PageMemory::SetText(uint16_t page, std::size_t firstDw, const std::string& text,
                         std::size_t words) {
  for (std::size_t i = 0; i < words; ++i) {
    Word w{};
    for (std::size_t c = 0; c < 4; ++c) {
      const std::size_t at = i * 4 + c;
      w[c] = at < text.size() ? uint8_t(text[at]) : 0;
    }
    Set(page, firstDw + i, w);
  }
}

void PageMemory::SetReversedText(uint16_t page, const std::vector<std::size_t>& dws,
                                 const std::string& text) {
  for (std::size_t i = 0; i < dws.size(); ++i) {
    Word w{};
    for (std::size_t c = 0; c < 4; ++c) {
      const std::size_t at = i * 4 + c;
      // Characters run backwards within a word, so "ABCD" is stored as D, C, B, A, while dws gives
      // the order of the words. Missing characters become zero bytes.
      w[3 - c] = at < text.size() ? uint8_t(text[at]) : 0;
    }
    Set(page, dws[i], w);
  }
}

}  // namespace sim::router291
