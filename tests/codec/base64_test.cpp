#include "codec/base64.hpp"

#include <gtest/gtest.h>

namespace quill::codec {
namespace {

struct Vector {
  std::string_view claro, codificado;
};
// RFC 4648, section 10.
constexpr Vector kRfc4648[] = {
    {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
};

TEST(Base64, VectoresRfc4648EnAmbosSentidos) {
  for (const auto& v : kRfc4648) {
    EXPECT_EQ(codificar_base64(v.claro), v.codificado);
    auto d = decodificar_base64(v.codificado);
    ASSERT_TRUE(d) << v.codificado << ": " << d.error();
    EXPECT_EQ(*d, v.claro);
  }
}

TEST(Base64, TodosLosBytesYElAlfabetoCompleto) {
  std::string todos;
  for (int i = 0; i < 256; ++i) todos.push_back(static_cast<char>(i));
  for (std::size_t n = 0; n <= todos.size(); n += 7) {
    const std::string parte = todos.substr(0, n);
    const std::string t = codificar_base64(parte);
    EXPECT_EQ(t.size() % 4, 0u);
    EXPECT_EQ(t.find_first_of("\r\n -_"), std::string::npos);
    auto d = decodificar_base64(t);
    ASSERT_TRUE(d) << d.error();
    EXPECT_EQ(*d, parte);
  }
  EXPECT_EQ(codificar_base64("\xfb\xff\xbf"), "+/+/");
}

TEST(Base64, RechazaLoQueNoEsCanonico) {
  constexpr std::string_view kMalos[] = {
      "Zg=",          // length not a multiple of 4
      "Zg",           // padding missing
      "Zm9v\n",       // trailing newline
      "Zm9v\nZm9v",   // line break inside
      " Zm9",         // blank
      "Zm9v Zm9",     // blank inside
      "Zm9-",         // URL-safe alphabet
      "Zm9_",
      "Zg=a",         // '=' not at the end
      "Z===",         // three padding characters
      "====",
      "Zm=v",
      "Zh==",         // unused bits not zero
      "Zm9=",
      "Zm9v\xc3\xa9=",  // non-ASCII byte
      "Zm9vZm9vZ*9vZm9v",  // a bad character after whole groups
      std::string_view("Zm\0v", 4),
  };
  for (auto m : kMalos) {
    auto d = decodificar_base64(m);
    EXPECT_FALSE(d) << "aceptado: " << m;
    if (!d) {
      EXPECT_NE(d.error().find("Base64 inválido"), std::string::npos) << d.error();
    }
  }
  // The position named is the bad character's.
  auto d = decodificar_base64("Zm9vZm9vZ*9vZm9v");
  ASSERT_FALSE(d);
  EXPECT_NE(d.error().find("posición 9"), std::string::npos) << d.error();
}

TEST(Base64, DataUrl) {
  EXPECT_EQ(data_url("image/png", "foo"), "data:image/png;base64,Zm9v");
  EXPECT_EQ(data_url("image/jpeg", ""), "data:image/jpeg;base64,");
}

}  // namespace
}  // namespace quill::codec
