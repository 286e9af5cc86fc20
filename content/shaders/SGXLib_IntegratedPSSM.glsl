// The sun's shadow on a receiving surface, for the generated shaders (the functions keep the
// names and parameters the shader generator calls). Read once per pixel: the split that holds
// the pixel is chosen by arithmetic rather than by branches, since the software rasteriser runs
// every side of a branch for every pixel, and each map is read by one gather, the four texels
// round the point compared and blended by distance: a 2 x 2 filter at the cost of one read.

#ifdef PSSM_SAMPLE_CMP
#define SAMPLER_TYPE sampler2DShadow
#else
#define SAMPLER_TYPE sampler2D
#endif

// The sun's shadow takes away the sun's light; the lamps' stays (SGXLib_PerPixelLighting.glsl
// keeps the sun's part apart). Without that file, all of the light but the ambient goes.
void SGX_ApplyShadowFactor_Diffuse(in vec4 ambient, in vec4 lightSum, in float fShadowFactor, out vec4 oLight)
{
#ifdef KERB_SUN_KEPT_APART
	oLight.rgb = lightSum.rgb - kerb_SunDiffuse * (1.0 - fShadowFactor);
#else
	oLight.rgb = ambient.rgb + (lightSum.rgb - ambient.rgb) * fShadowFactor;
#endif
	oLight.a = lightSum.a;
}

// Map coordinates and depth (0 to 1) of a point in the light's projection.
vec3 kerb_ShadowCoord(vec4 p)
{
	p.xyz /= p.w;
#if !defined(OGRE_REVERSED_Z) && !defined(OGRE_HLSL)
	p.z = p.z * 0.5 + 0.5;
#endif
	// Float maps hold at most 1: a farther point must not pass for a shadowed one.
	return vec3(p.xy, clamp(p.z, 0.0, 1.0));
}

// 1 where the point is lit, 0 where a caster is nearer the sun, blended across texel edges.
float kerb_Lit(in SAMPLER_TYPE map, vec3 c, vec2 invSize)
{
	float lit;
#if defined(PSSM_SAMPLE_CMP)
	lit = shadow2D(map, c);
#elif __VERSION__ >= 400
	vec2 t = c.xy / invSize - 0.5;
	vec2 f = fract(t);
	// The gather's x, y, z, w are the texels at (0,1), (1,1), (1,0), (0,0) round the point.
	vec4 lit4 = step(vec4(c.z), textureGather(map, c.xy, 0));
	vec2 rows = mix(lit4.wx, lit4.zy, f.x);
	lit = mix(rows.x, rows.y, f.y);
#else
	lit = c.z <= texture2D(map, c.xy).r ? 1.0 : 0.0;
#endif
#ifdef OGRE_REVERSED_Z
	lit = 1.0 - lit;
#endif
	return lit;
}

void SGX_ShadowPCF4(in SAMPLER_TYPE shadowMap, in vec4 shadowMapPos, in vec2 invTexSize, out float c)
{
	c = kerb_Lit(shadowMap, kerb_ShadowCoord(shadowMapPos), invTexSize);
}

void SGX_ComputeShadowFactor_PSSM3(in float fDepth,
							in vec4 vSplitPoints,
							in vec4 lightPosition0,
							in SAMPLER_TYPE shadowMap0,
							in vec2 invShadowMapSize0,
							#if PSSM_NUM_SPLITS > 2
							in vec4 lightPosition1,
							in SAMPLER_TYPE shadowMap1,
							in vec2 invShadowMapSize1,
							#endif
							#if PSSM_NUM_SPLITS > 3
							in vec4 lightPosition2,
							in SAMPLER_TYPE shadowMap2,
							in vec2 invShadowMapSize2,
							#endif
							in vec4 lightPosition3,
							in SAMPLER_TYPE shadowMap3,
							in vec2 invShadowMapSize3,
							out float oShadowFactor)
{
	// Each map is read where the pixel falls on it; the split that holds the pixel decides.
	float lit = kerb_Lit(shadowMap3, kerb_ShadowCoord(lightPosition3), invShadowMapSize3);
#if PSSM_NUM_SPLITS > 3
	lit = mix(lit, kerb_Lit(shadowMap2, kerb_ShadowCoord(lightPosition2), invShadowMapSize2),
	          step(fDepth, vSplitPoints.z));
#endif
#if PSSM_NUM_SPLITS > 2
	lit = mix(lit, kerb_Lit(shadowMap1, kerb_ShadowCoord(lightPosition1), invShadowMapSize1),
	          step(fDepth, vSplitPoints.y));
#endif
	oShadowFactor = mix(lit, kerb_Lit(shadowMap0, kerb_ShadowCoord(lightPosition0), invShadowMapSize0),
	                    step(fDepth, vSplitPoints.x));
}
