// Fixed Spanish texts of the face analysis and the people agenda. A text ending in ": " is
// followed by the library's or the system's message.
#pragma once

namespace quill::vision::textos {

inline constexpr const char* kErrorBase64 = "Error decodificando proxy de visión: ";
inline constexpr const char* kErrorImagen = "Error cargando imagen de visión: ";

inline constexpr const char* kNombreVacio = "El nombre de la persona no puede estar vacío";
inline constexpr const char* kEmbeddingNoFinito = "Embedding inválido: valores no finitos";
inline constexpr const char* kErrorSerializar = "Error serializando agenda: ";
inline constexpr const char* kErrorGuardar = "Error guardando agenda: ";
// Followed by the path, then the reason in parentheses.
inline constexpr const char* kAgendaIlegible = "Agenda ilegible, no se sobrescribe: ";
inline constexpr const char* kValoresNoFinitos = "valores no finitos";

}  // namespace quill::vision::textos
