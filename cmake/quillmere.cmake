# quill_biblioteca(NOMBRE fuente...): static library for one folder of src/,
# includes rooted at src/.
function(quill_biblioteca nombre)
  add_library(${nombre} STATIC ${ARGN})
  target_include_directories(${nombre} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${nombre} PUBLIC Threads::Threads)
endfunction()

# Float arithmetic that must match reference numbers step by step.
function(quill_float_estricto nombre)
  target_compile_options(${nombre} PRIVATE -ffp-contract=off)
endfunction()

# quill_prueba(NOMBRE fuentes... LIBS libs...): one GoogleTest executable.
function(quill_prueba nombre)
  cmake_parse_arguments(P "" "" "LIBS" ${ARGN})
  # While several people edit the tree, -DQUILLMERE_TOLERAR_FALTANTES=ON skips a test whose
  # sources are not all there yet instead of failing the whole configure step.
  if(QUILLMERE_TOLERAR_FALTANTES)
    foreach(_f IN LISTS P_UNPARSED_ARGUMENTS)
      if(NOT IS_ABSOLUTE ${_f} AND NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_f})
        message(WARNING "${nombre}: falta ${_f}; prueba omitida")
        return()
      endif()
    endforeach()
  endif()
  add_executable(${nombre} ${P_UNPARSED_ARGUMENTS})
  target_link_libraries(${nombre} PRIVATE ${P_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${nombre} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${nombre} PRIVATE
    QUILL_FIXTURES="${PROJECT_SOURCE_DIR}/../shared/fixtures"
    QUILL_RAIZ="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${nombre} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QUILLMERE_SONDA_RED=127.0.0.1:9")
endfunction()

# quill_carpeta(NOMBRE [EXCLUIR fuentes...] [DEPENDE libs...]): the library of the calling
# folder, made of every .cpp/.c in it (new files need no edit here).
function(quill_carpeta nombre)
  cmake_parse_arguments(P "" "" "EXCLUIR;DEPENDE" ${ARGN})
  file(GLOB _fuentes CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(_e IN LISTS P_EXCLUIR)
    list(REMOVE_ITEM _fuentes ${CMAKE_CURRENT_SOURCE_DIR}/${_e})
  endforeach()
  if(_fuentes)
    quill_biblioteca(${nombre} ${_fuentes})
    target_link_libraries(${nombre} PUBLIC ${P_DEPENDE})
  else()
    add_library(${nombre} INTERFACE)
    target_include_directories(${nombre} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${nombre} INTERFACE ${P_DEPENDE})
  endif()
endfunction()
