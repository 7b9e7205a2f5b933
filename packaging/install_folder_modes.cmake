# Run by the install, `cmake --install` and cpack's alike, once before the
# files of a component are put in place and once behind them: the folders
# that the install makes get mode 0755 whatever the umask (mkdir applies
# the umask on top of CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS, so that
# under umask 077 they would be 0700 and the documents unreadable to
# users). Folders that were there before, /usr/local/share say, are left
# as they are.
#
#   dirvex_note_new_folders(FOLDER...)   before: which of the install's
#                                        folders and their parents are missing
#   dirvex_open_new_folders()            behind: those the install made, 0755
#
# A FOLDER is relative to the install prefix, or absolute; DESTDIR is
# honoured as the install honours it.
function(dirvex_note_new_folders)
  set(missing)
  foreach(folder IN LISTS ARGN)
    if(IS_ABSOLUTE "${folder}")
      set(path "$ENV{DESTDIR}${folder}")
    else()
      set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${folder}")
    endif()
    cmake_path(NORMAL_PATH path)
    while(NOT EXISTS "${path}" AND NOT IS_SYMLINK "${path}")
      list(APPEND missing "${path}")
      cmake_path(GET path PARENT_PATH parent)
      if(parent STREQUAL path OR parent STREQUAL "")
        break()
      endif()
      set(path "${parent}")
    endwhile()
  endforeach()
  list(REMOVE_DUPLICATES missing)
  set_property(GLOBAL PROPERTY dirvex_new_folders "${missing}")
endfunction()

function(dirvex_open_new_folders)
  get_property(folders GLOBAL PROPERTY dirvex_new_folders)
  foreach(folder IN LISTS folders)
    if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}")
      file(CHMOD "${folder}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                 GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY dirvex_new_folders "")
endfunction()
