# Writes help2man's include file: `lorvexad design --help` and
# `lorvexad cross-section --help` as sections of their own, kept as the
# program prints them.
#   cmake -DPROGRAM=path/to/lorvexad -DOUT=file.h2m -P man_include.cmake
# roff: a backslash is \e, a line starting with '.' or "'" is escaped.
function(command_help command out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LANGUAGE --unset=LC_ALL --unset=LC_MESSAGES
                          LANG=C.UTF-8 ${PROGRAM} ${command} --help
                  OUTPUT_VARIABLE help RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${command} --help failed: ${rc}")
  endif()
  string(REPLACE "\\" "\\e" help "${help}")
  string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" help "${help}")
  set(${out} "${help}" PARENT_SCOPE)
endfunction()
command_help(design design_help)
command_help(cross-section cross_section_help)
file(WRITE ${OUT} "[КОМАНДА DESIGN]\n.nf\n${design_help}.fi\n"
                  "[КОМАНДА CROSS-SECTION]\n.nf\n${cross_section_help}.fi\n"
                  "[SEE ALSO]\nREADME.md of the sources.\n")
