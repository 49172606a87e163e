# Desk services (CSV export, exchange rate): their own library so that they can
# be tested without the window.
add_library(cx_servicios INTERFACE)
target_link_libraries(cx_servicios INTERFACE cx_registro)
