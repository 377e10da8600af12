# The Linux program: i386 ELF, not position-independent, so that the
# assembly's absolute data references need no text relocation.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32 -fno-pie")
set(CMAKE_CXX_FLAGS_INIT "-m32 -fno-pie")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32 -no-pie -Wl,-z,text")
set(CMAKE_POSITION_INDEPENDENT_CODE OFF)
set(CMAKE_ASM_NASM_OBJECT_FORMAT elf32)
