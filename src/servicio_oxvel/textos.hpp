// Fixed Spanish texts of the AI service link and the search by description.
#pragma once
#include <string_view>

namespace quill::oxvel::textos {

inline constexpr std::string_view kSinConexion = "Sin conexión Oxvel: ";
inline constexpr std::string_view kUtf8Invalido = "stream did not contain valid UTF-8";
inline constexpr std::string_view kHttpInvalida = "Respuesta HTTP inválida";
inline constexpr std::string_view kDemasiadoGrande = "Respuesta de Oxvel demasiado grande";
inline constexpr std::string_view kTiempoAgotado = "Tiempo agotado esperando a Oxvel";
inline constexpr std::string_view kClaveInvalida = "Clave de Oxvel inválida en QUILLMERE_OXVEL_CLAVE";

// The messages kSinTray, kNoIniciaTray and kTrayIniciado spell this file name out again, so a
// rename has to touch them as well.
inline constexpr std::string_view kNombreTray = "Oxvel_Studio_Tray.exe";
// Joined to the tools folder to find the script; kSinIndexador repeats the name in its text.
inline constexpr std::string_view kNombreIndexador = "indexar_carpeta_oxvel.py";
inline constexpr std::string_view kNombreBandera = ".oxvel_ocupada";
// Written when the flag is created. Detecting the busy state looks only at whether the entry
// exists, so this text does not affect it.
inline constexpr std::string_view kContenidoBandera = "ocupada\n";

// Chosen by the new state: this one after the flag was created, kReanudada after it was removed.
inline constexpr std::string_view kPausada = "RTX pausada para Oxvel (Modo Ocupado activo)";
inline constexpr std::string_view kReanudada = "RTX reanudada para Oxvel Studio";
// Ends in a colon and a space because the failure reason is appended directly, as with
// kNoIniciaTray and kNoLanzaIndexador.
inline constexpr std::string_view kNoCambiaOcupada = "No se pudo cambiar el modo ocupado de Oxvel: ";
inline constexpr std::string_view kSinTray = "No se encontró Oxvel_Studio_Tray.exe";
inline constexpr std::string_view kNoIniciaTray = "No se pudo iniciar Oxvel_Studio_Tray.exe: ";
inline constexpr std::string_view kTrayIniciado =
    "Oxvel_Studio_Tray.exe iniciado en la bandeja del sistema (testigo amarillo/verde)";
inline constexpr std::string_view kTituloIndexar = "Seleccionar carpeta para indexar en Oxvel Studio";
inline constexpr std::string_view kSinIndexador = "No se encontró indexar_carpeta_oxvel.py";
inline constexpr std::string_view kNoLanzaIndexador = "No se pudo lanzar indexador Oxvel: ";
// The braces are the slot that rellenar fills with the folder, so "/fotos" gives "Indexando
// '/fotos' en segundo plano…". Losing them would drop the folder from the message.
inline constexpr std::string_view kIndexando = "Indexando '{}' en segundo plano con Oxvel-Zeltra-2C (testigo verde en bandeja)";

inline constexpr std::string_view kSinDescripcion = "Ingresá una descripción para buscar";
inline constexpr std::string_view kApagado = "Servidor Oxvel apagado. Búsqueda resuelta localmente en esta PC.";
inline constexpr std::string_view kOcupado = "Servidor Oxvel ocupado ({}). Búsqueda resuelta en esta PC.";
inline constexpr std::string_view kMotivoOcupado = "RTX ocupada";
inline constexpr std::string_view kOtroEstado = "Servidor Oxvel respondió HTTP {}. Usando búsqueda local.";
inline constexpr std::string_view kVectorVacio = "Vector vacío desde Oxvel. Usando búsqueda local.";
inline constexpr std::string_view kPlantillaRaw = "Fotografía RAW {} {}";

}  // namespace quill::oxvel::textos
