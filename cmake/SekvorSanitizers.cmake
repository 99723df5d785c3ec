# SEKVOR_SANITIZE: "" (none), "address,undefined" or "thread".
# ThreadSanitizer cannot be mixed with the address sanitizer, hence one
# setting rather than two switches.
set(SEKVOR_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined or thread")
if(SEKVOR_SANITIZE)
  string(REPLACE "," ";" _sekvor_san_list "${SEKVOR_SANITIZE}")
  if("thread" IN_LIST _sekvor_san_list AND "address" IN_LIST _sekvor_san_list)
    message(FATAL_ERROR "ThreadSanitizer and AddressSanitizer cannot be combined")
  endif()
  add_compile_options(-fsanitize=${SEKVOR_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${SEKVOR_SANITIZE})
  if("undefined" IN_LIST _sekvor_san_list)
    # A test that starves a process of descriptors must know: the type check
    # then finds every object unreadable (it probes memory through a pipe).
    add_compile_definitions(SEKVOR_UNDEFINED_SANITIZER=1)
  endif()
endif()
