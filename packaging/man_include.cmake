# Writes help2man's include file: `lorvexad design --help` as a section of
# its own, kept as the program prints it.
#   cmake -DPROGRAM=path/to/lorvexad -DOUT=file.h2m -P man_include.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LANGUAGE --unset=LC_ALL --unset=LC_MESSAGES LANG=C.UTF-8 ${PROGRAM} design --help
                OUTPUT_VARIABLE design_help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} design --help failed: ${rc}")
endif()
# roff: a backslash is \e, a line starting with '.' or "'" is escaped.
string(REPLACE "\\" "\\e" design_help "${design_help}")
string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" design_help "${design_help}")
file(WRITE ${OUT} "[КОМАНДА DESIGN]\n.nf\n${design_help}.fi\n"
                  "[SEE ALSO]\nREADME.md of the sources.\n")
