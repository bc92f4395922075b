#pragma once
// The two parameter blocks compiled into the program, stored scrambled.
extern const unsigned char g_WorldParamsBlock[];
extern const unsigned int g_WorldParamsBlock_Size;
extern const unsigned char g_GameParamsBlock[];
extern const unsigned int g_GameParamsBlock_Size;
