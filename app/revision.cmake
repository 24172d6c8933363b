# Writes OUT, a header defining DUSKWAVE_REVISION: the commit of the git checkout at
# SOURCE, with "+" and a digest of the uncommitted changes to tracked files when there
# are any ("3f2a9c1e04b7+5d41402abc4b"), or "unknown" outside a git checkout. Run at
# every build (cmake -DSOURCE=... -DOUT=... -P revision.cmake); the header is written
# only when its text changes, so an unchanged revision rebuilds nothing.
execute_process(COMMAND git -C "${SOURCE}" rev-parse --short=12 HEAD
                OUTPUT_VARIABLE commit RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(status EQUAL 0 AND commit)
  set(revision "${commit}")
  execute_process(COMMAND git -C "${SOURCE}" diff HEAD
                  OUTPUT_VARIABLE changes RESULT_VARIABLE status ERROR_QUIET)
  if(status EQUAL 0 AND NOT changes STREQUAL "")
    string(SHA1 digest "${changes}")
    string(SUBSTRING "${digest}" 0 12 digest)
    set(revision "${revision}+${digest}")
  endif()
else()
  set(revision "unknown")
endif()
set(text "#define DUSKWAVE_REVISION \"${revision}\"\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
