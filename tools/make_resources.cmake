# The resource builder: DORVEK.OVL from the ROM font and assets/pictures.
add_executable(make_resources make_resources.cpp)
