# kestrix_pack(OUTPUT <file.mdb> CSV <files>... [TYPES <TABLE.COLUMN=TYPE>...] [DEPENDS <files>...])
# Packs CSV files into a Jet database with kestrix-pack at build time; each file becomes the
# table named after it.
function(kestrix_pack)
  cmake_parse_arguments(PACK "" "OUTPUT" "CSV;TYPES;DEPENDS" ${ARGN})
  set(type_args "")
  foreach(t ${PACK_TYPES})
    list(APPEND type_args --type "${t}")
  endforeach()
  get_filename_component(out_dir "${PACK_OUTPUT}" DIRECTORY)
  add_custom_command(
    OUTPUT "${PACK_OUTPUT}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${out_dir}"
    COMMAND $<TARGET_FILE:kestrix-pack> --force ${type_args} "${PACK_OUTPUT}" ${PACK_CSV}
    DEPENDS kestrix-pack ${PACK_CSV} ${PACK_DEPENDS}
    COMMENT "Packing ${PACK_OUTPUT}"
    VERBATIM)
endfunction()

# kestrix_pack_folder(<folder> <file.mdb>): every *.csv of the folder, with the --type arguments
# listed one per line in <folder>/types.txt when that file exists.
function(kestrix_pack_folder folder output)
  file(GLOB csv CONFIGURE_DEPENDS "${folder}/*.csv")
  list(SORT csv)
  set(types "")
  set(deps "")
  if(EXISTS "${folder}/types.txt")
    file(STRINGS "${folder}/types.txt" types REGEX "[^ \t]")
    set(deps "${folder}/types.txt")
  endif()
  kestrix_pack(OUTPUT "${output}" CSV ${csv} TYPES ${types} DEPENDS ${deps})
endfunction()
