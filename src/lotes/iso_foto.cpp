#include "lotes/iso_foto.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "exif_nativo/exif_foto.hpp"

namespace quill::lotes {

std::optional<std::uint32_t> iso_de_foto(const std::filesystem::path& foto, std::string& bufer) {
  // Non-blocking: a FIFO put in the photo's place must not hang the batch.
  const int fd = ::open(foto.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  bufer.resize(kBytesExifLote);
  // One read: a short read is what the EXIF reader gets.
  ssize_t n;
  do {
    n = ::read(fd, bufer.data(), bufer.size());
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  return exif::leer_exif(std::string_view(bufer.data(), static_cast<std::size_t>(n))).iso;
}

}  // namespace quill::lotes
