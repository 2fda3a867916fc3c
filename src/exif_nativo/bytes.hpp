// The one checked reader for untrusted EXIF bytes: positional reads and a cursor over a
// borrowed view, explicit byte order, every position and length in 64-bit arithmetic so a
// 32-bit offset near 2^32 cannot wrap past a bounds check.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace quill::exif {

enum class Orden : std::uint8_t { Little, Big };

class Bytes {
 public:
  constexpr Bytes() = default;
  constexpr explicit Bytes(std::string_view datos) : datos_(datos) {}

  constexpr std::uint64_t tamano() const { return datos_.size(); }

  // True when [pos, pos + largo) lies inside the view.
  constexpr bool cabe(std::uint64_t pos, std::uint64_t largo) const {
    return pos <= tamano() && largo <= tamano() - pos;
  }

  constexpr std::optional<std::uint8_t> u8(std::uint64_t pos) const {
    if (!cabe(pos, 1)) return std::nullopt;
    return static_cast<std::uint8_t>(datos_[pos]);
  }

  constexpr std::optional<std::uint16_t> u16(std::uint64_t pos, Orden orden) const {
    if (!cabe(pos, 2)) return std::nullopt;
    const std::uint16_t a = byte(pos), b = byte(pos + 1);
    return static_cast<std::uint16_t>(orden == Orden::Little ? (a | b << 8) : (a << 8 | b));
  }

  constexpr std::optional<std::uint32_t> u32(std::uint64_t pos, Orden orden) const {
    if (!cabe(pos, 4)) return std::nullopt;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const std::uint32_t b = byte(pos + (orden == Orden::Little ? 3 - i : i));
      v = v << 8 | b;
    }
    return v;
  }

  // True when the bytes at pos are exactly `prefijo`.
  constexpr bool coincide(std::uint64_t pos, std::string_view prefijo) const {
    return cabe(pos, prefijo.size()) && datos_.substr(pos, prefijo.size()) == prefijo;
  }

  // The sub-view [pos, pos + largo), or nullopt when it does not lie wholly inside.
  constexpr std::optional<Bytes> sub(std::uint64_t pos, std::uint64_t largo) const {
    if (!cabe(pos, largo)) return std::nullopt;
    return Bytes(datos_.substr(pos, largo));
  }

  // Up to `largo` bytes from pos, cut at the end of the view (empty when pos is past it).
  constexpr std::string_view hasta(std::uint64_t pos, std::uint64_t largo) const {
    if (pos >= tamano()) return {};
    const std::uint64_t resto = tamano() - pos;
    return datos_.substr(pos, largo < resto ? largo : resto);
  }

 private:
  constexpr std::uint8_t byte(std::uint64_t pos) const { return static_cast<std::uint8_t>(datos_[pos]); }

  std::string_view datos_;
};

// Sequential reads over a Bytes view: peek, get and skip; a failed get leaves the cursor
// where it was.
class Cursor {
 public:
  constexpr Cursor(Bytes bytes, std::uint64_t pos, Orden orden) : bytes_(bytes), pos_(pos), orden_(orden) {}

  constexpr std::uint64_t pos() const { return pos_; }
  constexpr std::optional<std::uint8_t> peek_u8() const { return bytes_.u8(pos_); }

  constexpr std::optional<std::uint16_t> get_u16() {
    auto v = bytes_.u16(pos_, orden_);
    if (v) pos_ += 2;
    return v;
  }
  constexpr std::optional<std::uint32_t> get_u32() {
    auto v = bytes_.u32(pos_, orden_);
    if (v) pos_ += 4;
    return v;
  }
  // Moves `n` bytes on; false (and no move) when that leaves the view.
  constexpr bool skip(std::uint64_t n) {
    if (!bytes_.cabe(pos_, n)) return false;
    pos_ += n;
    return true;
  }

 private:
  Bytes bytes_;
  std::uint64_t pos_;
  Orden orden_;
};

}  // namespace quill::exif
