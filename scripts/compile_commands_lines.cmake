# Writes a build's compilation database (compile_commands.json) as lines of
# three fields parted by tabs: the directory a command runs in, the file it
# compiles and the command itself, as sh reads it.
#
# Usage: cmake -DDATABASE=compile_commands.json -DOUT=lines -P compile_commands_lines.cmake
file(READ "${DATABASE}" database)
string(JSON count LENGTH "${database}")
set(lines "")
if(count GREATER 0)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON entry GET "${database}" ${i})
    string(JSON directory GET "${entry}" directory)
    string(JSON source GET "${entry}" file)
    string(JSON command ERROR_VARIABLE no_command GET "${entry}" command)
    if(no_command)
      # A database may give the arguments one by one instead of a command.
      string(JSON argc LENGTH "${entry}" arguments)
      math(EXPR argl "${argc} - 1")
      set(command "")
      foreach(a RANGE ${argl})
        string(JSON arg GET "${entry}" arguments ${a})
        string(REPLACE "'" "'\\''" arg "${arg}")
        string(APPEND command " '${arg}'")
      endforeach()
    endif()
    string(APPEND lines "${directory}\t${source}\t${command}\n")
  endforeach()
endif()
file(WRITE "${OUT}" "${lines}")
