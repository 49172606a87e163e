# Desk services (CSV export, exchange rate): their own library so that they can
# be tested without the window.
add_library(cx_servicios STATIC
  ${CMAKE_CURRENT_LIST_DIR}/exportar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tasa.cpp
  ${CMAKE_CURRENT_LIST_DIR}/servicios_numero.cpp)
target_link_libraries(cx_servicios PUBLIC cx_registro PkgConfig::CURL)
