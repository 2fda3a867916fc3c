// In-memory sensor records for the frame arithmetic tests.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "musculos/raw14/datos_sensor.hpp"

namespace quill::prueba {

// Owns the samples; datos() points a DatosSensor at them.
struct SensorMemoria {
  std::vector<std::uint16_t> muestras;
  DatosSensor base;

  DatosSensor datos() const {
    DatosSensor d = base;
    d.enteros = muestras;
    return d;
  }
};

inline const std::vector<std::uint8_t> kRggb = {0, 1, 3, 2};  // LibRaw's indices, 3 = second green

// A Bayer (RGGB) sensor: black 0, white 1000, neutral white balance, identity colour
// (an all-zero matrix is singular), samples from f(fila, col).
inline SensorMemoria bayer(std::uint32_t ancho, std::uint32_t alto,
                           const std::function<std::uint16_t(std::uint32_t, std::uint32_t)>& f) {
  SensorMemoria s;
  s.base.ancho = ancho;
  s.base.alto = alto;
  poner_patron(s.base, 2, 2, kRggb);
  s.base.patron = "RGGB";
  s.base.negros = {Racional{0, 1}};
  s.base.blancos = {1000};
  s.base.balance = {1, 1, 1, 1};
  s.muestras.resize(std::size_t(ancho) * alto);
  for (std::uint32_t y = 0; y < alto; ++y)
    for (std::uint32_t x = 0; x < ancho; ++x) s.muestras[std::size_t(y) * ancho + x] = f(y, x);
  return s;
}

inline SensorMemoria bayer_aleatorio(std::uint32_t ancho, std::uint32_t alto, std::uint16_t tope,
                                     unsigned semilla = 7) {
  std::mt19937 g(semilla);
  std::uniform_int_distribution<int> d(0, tope);
  return bayer(ancho, alto, [&](std::uint32_t, std::uint32_t) { return std::uint16_t(d(g)); });
}

}  // namespace quill::prueba
