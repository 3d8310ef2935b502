# Sources of the bad-block core and of the schemes. The schemes register themselves from
# static initialisers in link order, and the link order is the order of this list: the
# registry (and its listing) shows the schemes in the order written here, "None" first
# and "Skip Bad Blocks" second. Add a new scheme unit to NANDALG_BBM_SCHEMES.
set(_bbm_dir ${CMAKE_CURRENT_LIST_DIR})

# Scheme units in registry order.
set(NANDALG_BBM_SCHEMES
  ${_bbm_dir}/BBMgr_None.cpp
  ${_bbm_dir}/BBMgr_Skip.cpp
)

# Everything else in bbm/ and bbm/ecc/: the base class, the registry, the ECC generators.
file(GLOB _bbm_core CONFIGURE_DEPENDS ${_bbm_dir}/*.cpp ${_bbm_dir}/ecc/*.cpp)
list(REMOVE_ITEM _bbm_core ${NANDALG_BBM_SCHEMES})
list(SORT _bbm_core)

# A scheme unit that is not in the list above is still linked (at the end), so no
# scheme is lost, but its place in the registry is then arbitrary: list it.
file(GLOB _bbm_found_schemes CONFIGURE_DEPENDS ${_bbm_dir}/schemes/*.cpp)
set(_bbm_unlisted ${_bbm_found_schemes})
list(REMOVE_ITEM _bbm_unlisted ${NANDALG_BBM_SCHEMES})
list(SORT _bbm_unlisted)
foreach(_f ${_bbm_unlisted})
  message(WARNING "bbm/sources.cmake: scheme unit not in the registry order: ${_f}")
endforeach()

set(NANDALG_BBM_SOURCES ${_bbm_core} ${NANDALG_BBM_SCHEMES} ${_bbm_unlisted})
