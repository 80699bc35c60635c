# The program: the windowing and kernel stand-ins, the resources, the
# application and its dialogs, and the real main().

add_library(vantres STATIC res/vantrel_rc.cpp)
target_include_directories(vantres PUBLIC res platform)

add_library(vantplat STATIC
  platform/windows_core.cpp
  platform/message_queue.cpp
  platform/dialogs.cpp
  platform/person.cpp
  platform/headless_frontend.cpp
  platform/profile_file.cpp
  platform/profile.cpp
  platform/instance_lock.cpp)
target_include_directories(vantplat PUBLIC platform)
target_link_libraries(vantplat PUBLIC vantres vantcore)

add_library(vantapp STATIC
  app/vantrel.cpp
  app/dialogs/midicfg.cpp
  app/dialogs/splitset.cpp
  app/dialogs/about.cpp)
target_include_directories(vantapp PUBLIC app)
target_link_libraries(vantapp PUBLIC vantlib vantmidi vantplat)

add_executable(vantrel platform/main.cpp platform/no_desktop.cpp)
target_link_libraries(vantrel PRIVATE vantapp Threads::Threads)
find_package(Threads REQUIRED)

install(TARGETS vantrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS vantlib vantmidi LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
