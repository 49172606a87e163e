# Seeds the app folder's Plantillas/ from the example templates, only when it
# does not exist yet: a user's templates and workbooks are never overwritten.
if(NOT EXISTS "${DESTINO}")
  file(COPY "${ORIGEN}/" DESTINATION "${DESTINO}")
endif()
