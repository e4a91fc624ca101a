// The route table of the app. Pages load on first use, so the start-up
// bundle holds only the bootstrap; pages that are not built yet show the
// placeholder page with their own title and description.
import type { RouteRecordRaw } from 'vue-router'

declare module 'vue-router' {
  interface RouteMeta {
    title?: string
    menuKey?: string
    permission?: string
    description?: string
  }
}

const MainLayout = () => import('@/core/layout/MainLayout.vue')
const LoginView = () => import('@/core/views/LoginView.vue')
const ForbiddenView = () => import('@/core/views/ForbiddenView.vue')
const ModulePlaceholderView = () => import('@/core/views/ModulePlaceholderView.vue')
const DashboardView = () => import('@/board/DashboardView.vue')
const HangAccountView = () => import('@/sales/HangAccountView.vue')
const ProductOrderView = () => import('@/sales/ProductOrderView.vue')
const AssistantOrderView = () => import('@/sales/AssistantOrderView.vue')
const MemberView = () => import('@/sales/MemberView.vue')
const LocalDatabaseView = () => import('@/localdata/page/LocalDatabaseView.vue')

export const routes: RouteRecordRaw[] = [
  { path: '/login', name: 'login', component: LoginView, meta: { title: '登录' } },
  {
    path: '/',
    component: MainLayout,
    redirect: '/overview',
    children: [
      {
        path: '/hang-account',
        name: 'hang-account',
        component: HangAccountView,
        meta: { title: '挂账', permission: 'order:read', description: '挂账订单查询与收银处理' },
      },
      {
        path: '/overview',
        name: 'overview',
        component: DashboardView,
        meta: { title: '概况', menuKey: 'overview', permission: 'overview:read' },
      },
      {
        path: '/business',
        name: 'business',
        component: ProductOrderView,
        meta: { title: '商品', menuKey: 'business', permission: 'business:read', description: '商品选择和下单区域。' },
      },
      {
        path: '/goods',
        name: 'goods',
        component: ModulePlaceholderView,
        meta: {
          title: '商品',
          menuKey: 'goods',
          permission: 'goods:read',
          description: '商品资料、售价、上下架和会员可购买范围会放在这里。',
        },
      },
      {
        path: '/assistant',
        name: 'assistant',
        component: AssistantOrderView,
        meta: {
          title: '助教',
          menuKey: 'assistant',
          permission: 'assistant:read',
          description: '助教档案、排班和服务记录会放在这里。',
        },
      },
      {
        path: '/stock',
        name: 'stock',
        component: ModulePlaceholderView,
        meta: {
          title: '库存',
          menuKey: 'stock',
          permission: 'stock:read',
          description: '库存查询、入库、出库和预警会放在这里。',
        },
      },
      {
        path: '/member',
        name: 'member',
        component: MemberView,
        meta: {
          title: '会员',
          menuKey: 'member',
          permission: 'member:read',
          description: '会员资料、会员卡、充值和消费记录会放在这里。',
        },
      },
      {
        path: '/order',
        name: 'order',
        component: ModulePlaceholderView,
        meta: {
          title: '订单',
          menuKey: 'order',
          permission: 'order:read',
          description: '开台订单、商品订单和支付流水会放在这里。',
        },
      },
      {
        path: '/report',
        name: 'report',
        component: ModulePlaceholderView,
        meta: {
          title: '报表',
          menuKey: 'report',
          permission: 'report:read',
          description: '营业报表、收入分析和会员增长统计会放在这里。',
        },
      },
      {
        path: '/setting',
        name: 'setting',
        component: ModulePlaceholderView,
        meta: {
          title: '设置',
          menuKey: 'setting',
          permission: 'setting:read',
          description: '场馆信息、桌台规则、计费规则和员工账号会放在这里。',
        },
      },
      {
        path: '/data',
        name: 'data',
        component: LocalDatabaseView,
        meta: {
          title: '数据',
          menuKey: 'data',
          permission: 'data:read',
          description: '数据备份、导入导出和系统日志会放在这里。',
        },
      },
      {
        path: '/app',
        name: 'app',
        component: ModulePlaceholderView,
        meta: {
          title: '应用',
          menuKey: 'app',
          permission: 'app:read',
          description: '扩展应用、第三方平台和增值服务会放在这里。',
        },
      },
    ],
  },
  { path: '/403', name: 'forbidden', component: ForbiddenView, meta: { title: '无权限' } },
  { path: '/:pathMatch(.*)*', redirect: '/overview' },
]
