# orvane_embed(<target> <function> <file>): builds <file> into <target> as
#   std::string_view orvane::<function>();
# declared by the caller's own header. The bytes are regenerated when the file changes.
function(orvane_embed target function file)
  get_filename_component(file ${file} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded/${function}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${out} -DFUNCTION=${function}
            -P ${ORVANE_EMBED_SCRIPT}
    DEPENDS ${file} ${ORVANE_EMBED_SCRIPT}
    COMMENT "Embedding ${file}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()

set(ORVANE_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedFile.cmake CACHE INTERNAL "")
