// A tiny TIFF builder for tests: IFDs of entries in either byte order, out-of-line values
// laid out after each IFD, sub-IFDs and maker notes nested, and JPEG segments around it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quill::exif::prueba {

class Ifd {
 public:
  struct Entrada {
    std::uint16_t tag, tipo;
    std::uint32_t cuenta;
    std::string datos;              // value bytes in the block's order (laid out by size)
    std::shared_ptr<Ifd> sub;       // sub-IFD: the value field gets its offset
    bool campo_literal = false;     // datos is the 4-byte value field itself
  };

  Ifd& ascii(std::uint16_t tag, const std::string& texto) {
    std::string d = texto + '\0';
    return agregar({tag, 2, static_cast<std::uint32_t>(d.size()), d, nullptr, false});
  }
  // An ASCII entry with an explicit count and bytes (no NUL added).
  Ifd& ascii_crudo(std::uint16_t tag, std::uint32_t cuenta, const std::string& bytes) {
    return agregar({tag, 2, cuenta, bytes, nullptr, false});
  }
  Ifd& corto(std::uint16_t tag, std::uint16_t v) { return agregar({tag, 3, 1, u16(v), nullptr, false}); }
  Ifd& largo(std::uint16_t tag, std::uint32_t v) { return agregar({tag, 4, 1, u32(v), nullptr, false}); }
  Ifd& racional(std::uint16_t tag, std::uint32_t n, std::uint32_t d, std::uint16_t tipo = 5) {
    return agregar({tag, tipo, 1, u32(n) + u32(d), nullptr, false});
  }
  Ifd& indefinido(std::uint16_t tag, const std::string& bytes) {
    return agregar({tag, 7, static_cast<std::uint32_t>(bytes.size()), bytes, nullptr, false});
  }
  // An entry whose 4-byte value field is `campo` as given (hostile offsets and counts).
  Ifd& literal(std::uint16_t tag, std::uint16_t tipo, std::uint32_t cuenta, std::uint32_t campo) {
    return agregar({tag, tipo, cuenta, u32(campo), nullptr, true});
  }
  Ifd& sub(std::uint16_t tag, const Ifd& ifd) {
    return agregar({tag, 4, 1, {}, std::make_shared<Ifd>(ifd), false});
  }

  // The whole TIFF block: header, then this IFD at offset 8.
  std::string tiff() const {
    std::string out = le_ ? std::string("II*\0", 4) : std::string("MM\0*", 4);
    out += u32(8);
    escribir(out);
    return out;
  }

  explicit Ifd(bool little_endian = true) : le_(little_endian) {}
  bool little_endian() const { return le_; }

  std::string u16(std::uint16_t v) const {
    std::string s(2, '\0');
    s[le_ ? 0 : 1] = static_cast<char>(v & 0xFF);
    s[le_ ? 1 : 0] = static_cast<char>(v >> 8);
    return s;
  }
  std::string u32(std::uint32_t v) const {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[le_ ? i : 3 - i] = static_cast<char>(v >> (8 * i) & 0xFF);
    return s;
  }

 private:
  Ifd& agregar(Entrada e) {
    entradas_.push_back(std::move(e));
    return *this;
  }

  void escribir(std::string& out) const {
    const std::size_t inicio = out.size();
    out += u16(static_cast<std::uint16_t>(entradas_.size()));
    for (const Entrada& e : entradas_) {
      out += u16(e.tag) + u16(e.tipo) + u32(e.cuenta);
      out += (e.campo_literal || (!e.sub && e.datos.size() <= 4)) ? (e.datos + std::string(4 - e.datos.size(), '\0'))
                                                                 : std::string(4, '\0');
    }
    out += u32(0);
    for (std::size_t i = 0; i < entradas_.size(); ++i) {
      const Entrada& e = entradas_[i];
      const std::size_t campo = inicio + 2 + 12 * i + 8;
      if (e.sub) {
        if (out.size() % 2) out += '\0';
        out.replace(campo, 4, u32(static_cast<std::uint32_t>(out.size())));
        e.sub->escribir(out);
      } else if (!e.campo_literal && e.datos.size() > 4) {
        if (out.size() % 2) out += '\0';
        out.replace(campo, 4, u32(static_cast<std::uint32_t>(out.size())));
        out += e.datos;
      }
    }
  }

  bool le_;
  std::vector<Entrada> entradas_;
};

// A Nikon maker note: signature, version, then its own TIFF block.
inline std::string makernote_nikon(const Ifd& interior) {
  return std::string("Nikon\0\x02\x10\0\0", 10) + interior.tiff();
}

// One JPEG marker segment with its big-endian length.
inline std::string segmento(std::uint8_t marcador, const std::string& carga) {
  const std::size_t l = carga.size() + 2;
  std::string s{'\xFF', static_cast<char>(marcador), static_cast<char>(l >> 8), static_cast<char>(l & 0xFF)};
  return s + carga;
}

inline std::string app1_exif(const std::string& tiff) { return segmento(0xE1, std::string("Exif\0\0", 6) + tiff); }

// SOI, the segments, then a start of scan with a few bytes and the end marker.
inline std::string jpeg(const std::vector<std::string>& segmentos) {
  std::string s = "\xFF\xD8";
  for (const auto& g : segmentos) s += g;
  return s + segmento(0xDA, std::string(10, '\x01')) + std::string(32, '\x55') + "\xFF\xD9";
}

}  // namespace quill::exif::prueba
