// Helpers for the SVG picture tests: a small well-formedness check for XML documents, screens to
// draw, and the repository's folders.
#pragma once

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/screen_renderer.h"

namespace host::testing {

// Whether `doc` is a well-formed XML document: valid UTF-8 without stray control characters,
// an optional declaration, comments, one root element, matching tags, quoted attribute values
// without '<', unique attributes per element, and only the predefined or numeric entities.
// On failure `why` says what and where.
inline bool WellFormedXml(std::string_view doc, std::string* why) {
  // Read position shared by the lambdas below and the byte that `fail` reports, which is why the
  // UTF-8 pass copies its own index here before failing.
  size_t i = 0;
  auto fail = [&](const std::string& what) {
    if (why) *why = what + " at byte " + std::to_string(i);
    return false;
  };
  // Valid UTF-8, and no control characters other than tab, line feed and carriage return.
  for (size_t k = 0; k < doc.size();) {
    const auto c = static_cast<unsigned char>(doc[k]);
    // The lead byte gives the number of continuation bytes: 0xC3 >> 5 is 6, so one; 0xE2 >> 4 is
    // 0xE, so two. A continuation byte in lead position gives -1.
    int extra = c < 0x80           ? 0
                : (c >> 5) == 0x6  ? 1
                : (c >> 4) == 0xE  ? 2
                : (c >> 3) == 0x1E ? 3
                                   : -1;
    // 0xC0 and 0xC1 could only begin overlong forms of ASCII. The size test catches a sequence cut
    // off by the end and keeps the loop below inside `doc`.
    if (extra < 0 || (c >= 0x80 && c < 0xC2) || k + extra >= doc.size()) {
      i = k;
      return fail("bad UTF-8");
    }
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      i = k;
      return fail("control character");
    }
    for (int e = 1; e <= extra; ++e) {
      if ((static_cast<unsigned char>(doc[k + e]) & 0xC0) != 0x80) {
        i = k;
        return fail("bad UTF-8 continuation");
      }
    }
    k += 1 + extra;
  }
  auto isNameStart = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
  };
  auto isName = [&](char c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
  };
  auto skipSpace = [&] {
    while (i < doc.size() && (doc[i] == ' ' || doc[i] == '\t' || doc[i] == '\n' || doc[i] == '\r'))
      ++i;
  };
  // Moves `i` past the name on success and leaves it alone on failure, so the error points at the
  // offending character.
  auto name = [&](std::string& out) {
    if (i >= doc.size() || !isNameStart(doc[i])) return false;
    const size_t start = i;
    while (i < doc.size() && isName(doc[i])) ++i;
    out.assign(doc.substr(start, i - start));
    return true;
  };
  // Moves past the ';' only when the reference is accepted. For "&#x41;" `ref` is "#x41" and
  // `digits` "41"; "&#x;" fails on empty digits, and "&#X41;" because 'X' is then tested as a
  // decimal digit.
  auto reference = [&] {  // at '&'
    const size_t semi = doc.find(';', i);
    if (semi == std::string_view::npos) return false;
    const std::string_view ref = doc.substr(i + 1, semi - i - 1);
    bool ok = ref == "amp" || ref == "lt" || ref == "gt" || ref == "quot" || ref == "apos";
    if (!ok && ref.size() > 1 && ref[0] == '#') {
      const bool hex = ref[1] == 'x';
      const std::string_view digits = ref.substr(hex ? 2 : 1);
      ok = !digits.empty();
      for (char d : digits)
        ok = ok && (std::isdigit(static_cast<unsigned char>(d)) ||
                    (hex && std::isxdigit(static_cast<unsigned char>(d))));
    }
    if (ok) i = semi + 1;
    return ok;
  };
  // Returns true with `i` at the first thing that is neither space nor comment, possibly the end;
  // false leaves `i` at the comment that never closes.
  auto miscellany = [&] {  // whitespace and comments between the parts of the document
    for (;;) {
      skipSpace();
      if (doc.substr(i, 4) != "<!--") return true;
      const size_t end = doc.find("-->", i + 4);
      if (end == std::string_view::npos) return false;
      i = end + 3;
    }
  };

  // Accepted only at byte 0, and its content is not examined. A later "<?" is taken for a start
  // tag and fails on its name.
  if (doc.substr(0, 5) == "<?xml") {
    const size_t end = doc.find("?>");
    if (end == std::string_view::npos) return fail("unclosed declaration");
    i = end + 2;
  }
  if (!miscellany()) return fail("unclosed comment");
  // Names of the elements still open, innermost last; an end tag must match the back.
  std::vector<std::string> open;
  bool rootSeen = false;
  while (i < doc.size()) {
    // No element is open either before the root or after it; `rootSeen` tells the two apart.
    if (open.empty()) {
      if (rootSeen) {
        if (!miscellany()) return fail("unclosed comment");
        if (i < doc.size()) return fail("content after the root element");
        break;
      }
      if (doc[i] != '<') return fail("text outside the root element");
    }
    if (doc[i] == '&') {
      if (!reference()) return fail("bad entity reference");
      continue;
    }
    if (doc[i] != '<') {
      // `i >= 2` keeps the subtraction from wrapping round at the start of the document.
      if (doc[i] == '>' && i >= 2 && doc.substr(i - 2, 3) == "]]>") return fail("]]> in text");
      ++i;
      continue;
    }
    if (doc.substr(i, 4) == "<!--") {
      if (!miscellany()) return fail("unclosed comment");
      continue;
    }
    if (doc.substr(i, 2) == "</") {
      i += 2;
      std::string tag;
      if (!name(tag)) return fail("bad end tag");
      skipSpace();
      if (i >= doc.size() || doc[i] != '>') return fail("bad end tag");
      ++i;
      // A document that begins with "</a>" arrives here with nothing open, so emptiness is tested
      // before back() is called.
      if (open.empty() || open.back() != tag) return fail("end tag </" + tag + "> does not match");
      open.pop_back();
      continue;
    }
    ++i;
    std::string tag;
    if (!name(tag)) return fail("bad start tag");
    std::vector<std::string> attributes;
    for (;;) {
      // If skipSpace does not move `i`, nothing separates this attribute from what precedes it, as
      // in a="1"b="2".
      const size_t before = i;
      skipSpace();
      if (i >= doc.size()) return fail("unclosed start tag");
      if (doc.substr(i, 2) == "/>" || doc[i] == '>') break;
      if (i == before) return fail("attributes need space between them");
      std::string attribute;
      if (!name(attribute)) return fail("bad attribute name");
      for (const auto& a : attributes) {
        if (a == attribute) return fail("repeated attribute " + attribute);
      }
      attributes.push_back(attribute);
      skipSpace();
      if (i >= doc.size() || doc[i] != '=') return fail("attribute without value");
      ++i;
      skipSpace();
      if (i >= doc.size() || (doc[i] != '"' && doc[i] != '\'')) return fail("unquoted value");
      // Only the same quote ends the value; the other kind may stand inside it.
      const char quote = doc[i++];
      while (i < doc.size() && doc[i] != quote) {
        if (doc[i] == '<') return fail("'<' in an attribute value");
        if (doc[i] == '&') {
          if (!reference()) return fail("bad entity reference");
        } else {
          ++i;
        }
      }
      if (i >= doc.size()) return fail("unclosed attribute value");
      ++i;
    }
    rootSeen = true;
    // A self-closing element is never pushed, so a root such as <svg/> leaves the stack empty and
    // the next pass accepts only whitespace and comments.
    if (doc[i] == '/') {
      i += 2;
    } else {
      ++i;
      open.push_back(tag);
    }
  }
  // Also reached by an empty document or one holding only comments, as the loop then ends without
  // a start tag.
  if (!rootSeen) return fail("no root element");
  if (!open.empty()) return fail("unclosed element <" + open.back() + ">");
  return true;
}

// Fills 80 x 25 = 2000 cells, each a character byte followed by its attribute. Row 25 is one below
// the last row, so the cursor lies on no cell.
inline TextScreen BlankScreen(uint8_t attribute = 0x07) {
  TextScreen s;
  for (int i = 0; i < 2000; ++i) {
    s.cells[i * 2] = ' ';
    s.cells[i * 2 + 1] = attribute;
  }
  s.cursorRow = 25;
  return s;
}

// Column 5, row 3 goes to bytes 490 and 491. Nothing is range-checked: column 80 would land in
// column 0 of the next row.
inline void PutCell(TextScreen& s, int column, int row, uint8_t ch, uint8_t attribute) {
  s.cells[(row * 80 + column) * 2] = ch;
  s.cells[(row * 80 + column) * 2 + 1] = attribute;
}

// The repository's root, found from this file's own path.
inline std::filesystem::path SourceRoot() {
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
}

}  // namespace host::testing
