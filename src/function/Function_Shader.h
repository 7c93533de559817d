// The shader built-ins.
#pragma once

// Registers this group's built-ins in their fixed order (their call numbers follow from it):
// shader_set, shader_reset, shader_get_uniform, shader_get_sampler_index, shader_set_uniform_i,
// shader_set_uniform_f, shader_set_uniform_i_array, shader_set_uniform_f_array,
// shader_set_uniform_matrix, shader_set_uniform_matrix_array, shader_is_compiled,
// shaders_are_supported, texture_set_stage, texture_get_texel_width, texture_get_texel_height.
void RegisterShaderFunctions();
